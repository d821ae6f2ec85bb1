#pragma once

// What the error dialog reads of a server error. The server client's INServerError offers
// these members among its others; the part the dialog needs lives here so that the dialogs
// can show a server error without depending on the server client.

#include <QString>

namespace nux {

class INServerErrorInfo {
public:
    virtual ~INServerErrorInfo() = default;

    // The error element of an "error:" reply as the server sent it; empty for other kinds.
    virtual QString GetErrorXML() const = 0;
    virtual QString GetMessage() const = 0;
    // The extra information (ALTERMSG).
    virtual QString GetAlterMsg() const = 0;
    // The server lets the user ignore the error.
    virtual bool GetHasIgnoreParams() const = 0;
    // At least one ignore parameter came with it, so it can be ignored for all of them.
    virtual bool IgnoreParamsAssigned() const = 0;
};

} // namespace nux
