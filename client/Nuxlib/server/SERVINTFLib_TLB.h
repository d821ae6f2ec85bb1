#pragma once

/* The bridge plugin: a shared library that stands where the maker's COM/CORBA bridge stood, and
 * that the CORBA connection driver loads with dlopen. The ABI is plain C and our own: the one
 * entry point QOR_BRIDGE_ENTRY hands out a table of functions, each of which returns a result
 * code (HRESULT form: negative fails) and lets no exception out. The objects are those of the
 * bridge (the ORB, the SSL service, the session provider, the data set provider, the transaction
 * engine and its extended job interface); each function names the interface method it stands
 * for.
 *
 * Memory: byte buffers and texts that a function hands out are the plugin's, freed with
 * free_memory; value trees with free_value. Texts are UTF-8 and end with a NUL.
 *
 * Threads: job status, cancel and fetch are called from job polling threads while the user
 * interface thread uses the other objects; the plugin must allow that.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this table. A plugin of another version is refused. */
#define QOR_BRIDGE_ABI_VERSION 1u
/* const qor_bridge* qor_bridge_entry(uint32_t abi_version): the plugin's table; the driver
 * passes the version it speaks, the plugin answers with the table of the version it implements. */
#define QOR_BRIDGE_ENTRY "qor_bridge_entry"

typedef int32_t qor_result;

#define QOR_OK ((qor_result)0)
#define QOR_E_NOINTERFACE ((qor_result)0x80004002)
/* The connection to the application server is lost (the code the standard handler restores). */
#define QOR_E_ABORT ((qor_result)0x80004004)
#define QOR_E_FAIL ((qor_result)0x80004005)
#define QOR_E_OUTOFMEMORY ((qor_result)0x8007000E)
#define QOR_E_INVALIDARG ((qor_result)0x80070057)

/* The bridge's classes, for create_object, and the interfaces their objects stand for. */
enum qor_class_id {
    QOR_CLASS_ORB_PROVIDER = 1,     /* ORBProvider: IORBProvider */
    QOR_CLASS_SESSION_PROVIDER = 2, /* SessionProvider: ISessionProvider (IService) */
    QOR_CLASS_DATASET_PROVIDER = 3, /* DataSetProvider: IDataSetProvider (IService) */
    QOR_CLASS_TRANSACT_ENGINE = 4   /* TransactEngine: ITransactEngine (IService), ITransactEngineEx */
};

/* A tagged value: provider metadata and job status come back as trees of these. */
enum qor_value_kind {
    QOR_VALUE_NULL = 0,
    QOR_VALUE_BOOL = 1,
    QOR_VALUE_INT = 2,
    QOR_VALUE_STRING = 3,
    QOR_VALUE_ARRAY = 4
};

typedef struct qor_value {
    int32_t kind;
    int32_t count;                 /* STRING: bytes of text without the NUL; ARRAY: items */
    int64_t integer;               /* BOOL: 0 or 1; INT: the value */
    const char* text;              /* STRING */
    const struct qor_value* items; /* ARRAY */
} qor_value;

typedef struct qor_object qor_object;

typedef struct qor_bridge {
    uint32_t abi_version; /* QOR_BRIDGE_ABI_VERSION of the plugin */
    uint32_t size;        /* sizeof(qor_bridge) as the plugin was built */

    qor_result (*create_object)(int32_t class_id, qor_object** object);
    void (*release)(qor_object* object);
    /* The text of the calling thread's last failure; "" when it has none. Owned by the plugin,
     * valid until the thread's next call. */
    const char* (*last_error)(void);
    void (*free_memory)(void* memory);
    void (*free_value)(qor_value* value);

    /* IORBProvider method 1. */
    qor_result (*orb_init)(qor_object* orb, int32_t value);
    /* ISSLService, obtained from the ORB object. */
    qor_result (*orb_ssl_service)(qor_object* orb, qor_object** ssl);
    /* ISSLService method 1, and methods 2 to 5 with one text each. */
    qor_result (*ssl_enable)(qor_object* ssl, int32_t on);
    qor_result (*ssl_set_text)(qor_object* ssl, int32_t method, const char* text);

    /* IService, on the session provider, the data set provider and the transaction engine:
     * method 1 (the object location), 3 (the session id), 5 and 7 (two switches). */
    qor_result (*service_set_location)(qor_object* service, const char* location);
    qor_result (*service_set_session_id)(qor_object* service, int32_t session_id);
    qor_result (*service_set_switch5)(qor_object* service, int32_t on);
    qor_result (*service_set_switch7)(qor_object* service, int32_t on);

    /* IDataSetProvider own method 1: the provider's metadata. */
    qor_result (*dataset_get_metadata)(qor_object* provider, const char* provider_name, qor_value** metadata);

    /* ITransactEngine own methods 1 (start a job), 3 (job status, six values) and 4 (cancel). */
    qor_result (*engine_start_job)(qor_object* engine, const char* task, int32_t* job_id);
    qor_result (*engine_job_status)(qor_object* engine, int32_t job_id, qor_value** status);
    qor_result (*engine_cancel_job)(qor_object* engine, int32_t job_id, int16_t* cancelled);

    /* ITransactEngineEx, asked for on the engine (QOR_E_NOINTERFACE when it has none): method 0
     * runs a task given as bytes, method 1 fetches a finished job's result. */
    qor_result (*engine_query_ex)(qor_object* engine, qor_object** ex);
    qor_result (*engine_ex_process_job)(qor_object* ex, int32_t length, const uint8_t* bytes,
                                        int32_t* result_length, uint8_t** result);
    qor_result (*engine_ex_fetch_job)(qor_object* ex, int32_t job_id, int32_t* result_length,
                                      uint8_t** result);
} qor_bridge;

typedef const qor_bridge* (*qor_bridge_entry_proc)(uint32_t abi_version);

#ifdef __cplusplus
}
#endif
