/*
 * Holds the data store's message texts as compile-time UTF-16 views over literals, so that no
 * string is built until a text is needed. A text without slots is turned into a QString as it
 * stands, the way the XML code raises SNoNumField. The others are patterns whose %s and %d slots
 * are filled by position, so a call has to pass its values in the order and of the kind the text
 * shows. The row count for the progress window and the name of a header value are kept beside
 * them.
 */
#pragma once

// The texts of the data store's messages.

#include <QStringView>

namespace nux {

inline constexpr QStringView SFieldNotUtilized =
    u"Для поля \"%s:%s\" значение не хранииться (Utilized = False).";
inline constexpr QStringView SStringTooLong =
    u"DataStore  \"%s\": длина строки превышает допустимую длину поля \"%s\"";
inline constexpr QStringView SFieldNotFound = u"Поле с именем \"%s\" не найдено.";
inline constexpr QStringView SParamNotFound = u"Параметр %s не найден в наборе данных";
inline constexpr QStringView SHeadValueNotFound = u"Заголовок %s не найден в наборе данных";
// Three slots: the index field, the data set, then the form. SIndexDuplicates ends with the same
// pair.
inline constexpr QStringView SIndexFieldNotFound =
    u"Индексное поле \"%s\" не найдено в наборе данных \"%s\" (форма:\"%s\")";
inline constexpr QStringView SIndexDuplicates =
    u"Ошибка при построении индекса по полям %s. Значения индекса в наборе данных дублируются. "
    u"Набор данных \"%s\" (форма:\"%s\")";
inline constexpr QStringView SOwnerNotAssigned = u"not assigned";
inline constexpr QStringView SNumFieldExists = u"The datastore \"%s\" has num field already";
inline constexpr QStringView SNumFieldActive =
    u"Can not change the isNumber property for active datastore \"%s\"";
inline constexpr QStringView SCreateFieldActive =
    u"Can not create fields when the datastore \"%s\" is active";
inline constexpr QStringView SShouldBeClosed = u"DataStore \"%s\" should be closed";
inline constexpr QStringView SShouldBeOpen = u"DataStore \"%s\" should be open";
inline constexpr QStringView SProviderModeChange =
    u"Changing data for DataStore \"%s\" in provider mode is not allowed";
inline constexpr QStringView SClearNonLocal = u"Unable to clear data for non-local data set";
inline constexpr QStringView SConversionNotSupported = u"Данный вид преобразования не поддерживается.";
inline constexpr QStringView SUnknownDataTypeRu = u"Неизвестный тип данных";
// The slots run data store, form, field here, with the field last, unlike SIndexFieldNotFound,
// where it comes first. Values in the wrong order would still give a readable but false message.
inline constexpr QStringView SDuplicateFieldName =
    u"Дублирующееся название поля в DataStore. DataStore: %s Form: %s Поле: %s";
inline constexpr QStringView SNumFieldNonLocal = u"Unable to use num field for non-local data set";
// The field fills the first slot and the data store the second, so the store's name does not lead
// as it does in most texts here.
inline constexpr QStringView SNumFieldNotUtilized =
    u"The num field \"%s\" of the datastore \"%s\" is not utilized";
inline constexpr QStringView SIndexViolation =
    u"Запись с указанными значениями индексных полей (%s) уже присутствует в наборе данных %s";
inline constexpr QStringView SIndexBroken = u"Index is broken";
inline constexpr QStringView SKeyValuesTooLong = u"KeyValues length more than key field count";
inline constexpr QStringView SCopyNonLocal = u"Unable to copy data for non-local data set";
inline constexpr QStringView SCopyDifferent = u"Unable to copy data for different data store.";
inline constexpr QStringView SRowIDsExhausted = u"DataStore \"%s\": no row ids are left";
// A string and two integers: the store, the values the row has, then the store's fields. A row of
// 3 values for 5 fields reads "the row has 3 values for 5 fields".
inline constexpr QStringView SRowCountMismatch = u"DataStore \"%s\": the row has %d values for %d fields";
inline constexpr QStringView SNoFetcher =
    u"DataStore \"%s\": no packet fetch is available for provider \"%s\"";
// The first number is what the packet holds, the second the limit it went over.
inline constexpr QStringView SPacketRowCount =
    u"DataStore \"%s\": the packet has %d rows where at most %d can be";
inline constexpr QStringView SFetchIndexFieldNotFound = u"Index field not found";
inline constexpr QStringView SFetchValueCount =
    u"DataStore \"%s\": the packet has %d values a row for %d fields asked for";
inline constexpr QStringView SProviderNameEmpty = u"Provider name is empty - local dataset mode";
inline constexpr QStringView SFetchAllDescription = u"Получение данных с сервера приложений";
inline constexpr QStringView SFetchAllAction = u"Загрузка записей";
// Has no slot: it ends in a colon and a space, so the time can follow it directly.
inline constexpr QStringView SFetchAllElapsed = u"Затраченное время: ";
// Above this many rows FetchAll shows its progress window.
inline constexpr int FetchAllWindowThreshold = 50;
inline constexpr QStringView SUpdateAfterDelete = u"Update after delete row not allowed";
inline constexpr QStringView SDeleteAfterDelete = u"Delete after delete row not allowed";
inline constexpr QStringView SErrorReadingStream = u"Error reading stream";
inline constexpr QStringView SStreamFieldNotFound = u"Field %s not found";
inline constexpr QStringView SServerIndexFieldsMismatch = u"Server index fields do not match";
inline constexpr QStringView SStreamParamNotFound = u"Param %s not found";
inline constexpr QStringView SParamValuesMismatch = u"%s: Parameter values do not match";
inline constexpr QStringView SStreamHeadValueNotFound = u"Header value %s not found";
inline constexpr QStringView SNoNumField = u"DataStore does not have num field";

// This name also stands in the stream form, where its presence among the header values tells the
// current layout from the older one. A changed spelling would no longer match streams already
// written.
inline constexpr QStringView RecordCountName = u"RECORD_COUNT";

} // namespace nux
