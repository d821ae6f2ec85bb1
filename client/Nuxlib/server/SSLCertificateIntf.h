#pragma once

/* The SSL certificate provider plugin that the setting SSLProvider names: four texts that the
 * CORBA driver hands to the bridge's SSL service before a password login. Plain C, our own ABI,
 * with the same result codes and memory rules as the bridge plugin (SERVINTFLib_TLB.h). */

#include "server/SERVINTFLib_TLB.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_SSL_PROVIDER_ABI_VERSION 1u
/* const qor_ssl_provider* qor_ssl_provider_entry(uint32_t abi_version) */
#define QOR_SSL_PROVIDER_ENTRY "qor_ssl_provider_entry"

typedef struct qor_ssl_provider {
    uint32_t abi_version;
    uint32_t size;

    qor_result (*create)(qor_object** provider);
    void (*release)(qor_object* provider);
    const char* (*last_error)(void);
    void (*free_memory)(void* memory);
    /* ISSLCertificateProvider methods 0 to 2 take the login, method 3 takes NULL; *text is the
     * plugin's, freed with free_memory. */
    qor_result (*get_text)(qor_object* provider, int32_t method, const char* login, char** text);
} qor_ssl_provider;

typedef const qor_ssl_provider* (*qor_ssl_provider_entry_proc)(uint32_t abi_version);

#ifdef __cplusplus
}
#endif
