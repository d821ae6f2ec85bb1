/*
 * Holds message templates as compile-time constants that the raising code names and pairs with
 * arguments. SysUtils.cpp, for instance, hands a template and a brace list of arguments to
 * EConvertError. Each constant is a view onto a string literal, so it allocates nothing, runs no
 * constructor at start-up and stays valid for the whole run. The placeholders are printf-like: %s
 * for text, %d for a whole number, %g for a floating point number. A template fixes the number,
 * order and kind of its arguments, so a change to its placeholders has to be matched wherever it
 * is raised.
 */
#pragma once

// The platform's own message texts, in one place. They are the texts users and logs of the
// system have always seen, so they stay in English as the platform wrote them.

#include <QStringView>

namespace plat::SysConst {

// The quotes around %s make an empty or blank input visible in the message. StrToInt and
// StrToInt64 pass the rejected text as it came, so "12a" is to read '12a' is not a valid integer
// value.
inline constexpr QStringView SInvalidInteger = u"'%s' is not a valid integer value";
inline constexpr QStringView SInvalidFloat = u"'%s' is not a valid floating point value";
// FloatToCurr raises this with the number already turned into text by FloatToStr, which is why the
// placeholder is %s and not %g.
inline constexpr QStringView SInvalidCurrency = u"'%s' is not a valid currency value";
inline constexpr QStringView SInvalidBoolean = u"'%s' is not a valid boolean value";
inline constexpr QStringView SInvalidDate = u"'%s' is not a valid date";
inline constexpr QStringView SInvalidTime = u"'%s' is not a valid time";
inline constexpr QStringView SInvalidDateTime = u"'%s' is not a valid date and time";
inline constexpr QStringView SDateEncodeError = u"Invalid argument to date encode";
inline constexpr QStringView STimeEncodeError = u"Invalid argument to time encode";
inline constexpr QStringView SDateDecodeError = u"Invalid argument to date decode";
inline constexpr QStringView SInvalidFormat = u"Format '%s' invalid or incompatible with argument";
inline constexpr QStringView SArgumentMissing = u"No argument for format '%s'";

inline constexpr QStringView SInvalidOp = u"Invalid floating point operation";
inline constexpr QStringView SZeroDivide = u"Floating point division by zero";
inline constexpr QStringView SOverflow = u"Floating point overflow";
inline constexpr QStringView SUnderflow = u"Floating point underflow";
inline constexpr QStringView SDivByZero = u"Division by zero";
inline constexpr QStringView SIntOverflow = u"Integer overflow";
inline constexpr QStringView SRangeError = u"Range check error";
inline constexpr QStringView SOperationAborted = u"Operation aborted";
inline constexpr QStringView SStackOverflow = u"Stack overflow";
inline constexpr QStringView SIntfCastError = u"Interface not supported";
// Takes three arguments: two texts, then a line number. The brackets and the word "line" belong to
// the template, so the arguments carry bare values.
inline constexpr QStringView SAssertError = u"%s (%s, line %d)";
inline constexpr QStringView SAssertionFailed = u"Assertion failed";

// The number in brackets is the offending index itself; the capacity and count messages below
// follow the same pattern with their own value.
inline constexpr QStringView SListIndexError = u"List index out of bounds (%d)";
inline constexpr QStringView SListCapacityError = u"List capacity out of bounds (%d)";
inline constexpr QStringView SListCountError = u"List count out of bounds (%d)";
inline constexpr QStringView SDuplicateString = u"String list does not allow duplicates";
inline constexpr QStringView SSortedListError = u"Operation not allowed on sorted list";
inline constexpr QStringView SGenericDuplicateItem = u"Duplicates not allowed";

inline constexpr QStringView SInvalidVarCast = u"Invalid variant type conversion";
inline constexpr QStringView SInvalidVarOp = u"Invalid variant operation";
// The source type comes first and the target type second. Both are %s, so swapped arguments would
// still format and only the meaning would be reversed.
inline constexpr QStringView SVarTypeCouldNotConvert = u"Could not convert variant of type (%s) into type (%s)";
inline constexpr QStringView SVarTypeConvertOverflow =
    u"Overflow while converting variant of type (%s) into type (%s)";
inline constexpr QStringView SVarBadType = u"Invalid variant type";
inline constexpr QStringView SVarArrayBounds = u"Variant or safe array index out of bounds";
inline constexpr QStringView SVarArrayCreate = u"Error creating variant or safe array";
inline constexpr QStringView SVarNotArray = u"Variant is not an array";
inline constexpr QStringView SVarInvalid = u"Invalid argument";

inline constexpr QStringView SBcdOverflow = u"BCD overflow";
inline constexpr QStringView SInvalidBcdValue = u"%s is not a valid BCD value";

// The character is %s although it is a number, because "U+" must be followed by ready-made
// hexadecimal digits. The code page is a plain decimal %d.
inline constexpr QStringView SNoMappingForUnicodeChar =
    u"No mapping for the Unicode character U+%s exists in the target code page %d";
inline constexpr QStringView SCodePageNotSupported = u"Code page %d is not supported";

// The second %s is a whole sentence giving the reason, placed after the full stop that ends the
// first one. The file name comes first, inside double quotes that the template supplies.
inline constexpr QStringView SFOpenErrorEx = u"Cannot open file \"%s\". %s";
inline constexpr QStringView SFCreateErrorEx = u"Cannot create file \"%s\". %s";
inline constexpr QStringView SReadError = u"Stream read error";
inline constexpr QStringView SWriteError = u"Stream write error";
inline constexpr QStringView SSeekError = u"Stream seek error";
inline constexpr QStringView SStreamSetSize = u"Stream.SetSize failure";

inline constexpr QStringView SRegCreateFailed = u"Failed to create key %s";
inline constexpr QStringView SRegSetDataFailed = u"Failed to set data for '%s'";
inline constexpr QStringView SRegGetDataFailed = u"Failed to get data for '%s'";
inline constexpr QStringView SInvalidRegType = u"Invalid data type for '%s'";

inline constexpr QStringView SIniFileWriteError = u"Unable to write to %s";

inline constexpr QStringView SOleUnspecifiedError = u"Unspecified error";

inline constexpr QStringView SCannotShowModal = u"Cannot make a visible window modal";
inline constexpr QStringView SUnknownException = u"Exception of unknown type";

// Data sets and fields.
inline constexpr QStringView SDataSetClosed = u"Cannot perform this operation on a closed dataset";
inline constexpr QStringView SDataSetOpen = u"Cannot perform this operation on an open dataset";
inline constexpr QStringView SDataSetEmpty = u"Cannot perform this operation on an empty dataset";
inline constexpr QStringView SDataSetReadOnly = u"Cannot modify a read-only dataset";
inline constexpr QStringView SNotEditing = u"Dataset not in edit or insert mode";
inline constexpr QStringView SRecordNotFound = u"Record not found";
inline constexpr QStringView SFieldNotFound = u"Field '%s' not found";
inline constexpr QStringView SFieldRequired = u"Field '%s' must have a value";
inline constexpr QStringView SFieldReadOnly = u"Field '%s' cannot be modified";
inline constexpr QStringView SFieldAccessError = u"Cannot access field '%s' as type %s";
// Three texts in the order field name, expected type, actual type. Nothing but the order tells the
// two types apart.
inline constexpr QStringView SFieldTypeMismatch = u"Type mismatch for field '%s', expecting: %s actual: %s";
// Four arguments: the rejected value, the field name, the lower bound and the upper bound. The
// name stands between numbers, so the list mixes kinds and its order matters. The whole-number
// variant below keeps the same order with %d in place of %g.
inline constexpr QStringView SFieldRangeError =
    u"%g is not a valid value for field '%s'. The allowed range is %g to %g";
inline constexpr QStringView SFieldIntRangeError =
    u"%d is not a valid value for field '%s'. The allowed range is %d to %d";
// This and the next two take the rejected text and then the field name. The similar messages at
// the top of the namespace take the text alone, so the two sets are not interchangeable at a call.
inline constexpr QStringView SInvalidIntegerValue = u"'%s' is not a valid integer value for field '%s'";
inline constexpr QStringView SInvalidFloatValue = u"'%s' is not a valid floating point value for field '%s'";
inline constexpr QStringView SInvalidBoolValue = u"'%s' is not a valid boolean value for field '%s'";
inline constexpr QStringView SDuplicateFieldName = u"Duplicate field name '%s'";
inline constexpr QStringView SFieldNameMissing = u"Field name missing";
inline constexpr QStringView SInvalidFieldSize = u"Invalid field size";
inline constexpr QStringView SUnknownFieldType = u"Field '%s' is of an unknown type";
inline constexpr QStringView SDataSetMissing = u"Field '%s' has no dataset";
inline constexpr QStringView SFieldIndexError = u"Field index out of range";
inline constexpr QStringView SLookupInfoError = u"Lookup information for field '%s' is incomplete";
inline constexpr QStringView SCircularDataLink = u"Circular datalinks are not allowed";
inline constexpr QStringView SDataSourceChange = u"DataSource cannot be changed";
inline constexpr QStringView SInvalidCalcType = u"Field '%s' cannot be a calculated or lookup field";
// BoolToStr and TryStrToBool in SysUtils.cpp spell "True" and "False" with literals of their own,
// so editing these two constants does not change what those functions write or accept.
inline constexpr QStringView STextTrue = u"True";
inline constexpr QStringView STextFalse = u"False";

} // namespace plat::SysConst
