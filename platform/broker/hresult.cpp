/*
 * Maps a result code to fixed English text through one switch; late_bound.cpp ends its error
 * messages with that text. The strings are literals, so the pointer stays valid for the whole run
 * and nobody frees it.
 */
#include "hresult.h"

namespace varnel {

const char* DescribeHresult(HRESULT hr)
{
    // The labels must be distinct values: two constants with the same number would not compile
    // here. A code added to hresult.h without a case of its own falls to the default.
    switch (hr) {
    case S_OK: return "Success";
    case S_FALSE: return "Success (false)";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_INVALIDARG: return "Invalid argument";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_BADVARTYPE: return "Bad variable type";
    case DISP_E_OVERFLOW: return "Out of present range";
    case DISP_E_BADINDEX: return "Invalid index";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
    case CO_E_CLASSSTRING: return "Invalid class string";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case MK_E_UNAVAILABLE: return "Operation unavailable";
    case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients";
    case RPC_E_TIMEOUT: return "The call timed out";
    case RPC_E_SERVER_DIED: return "The remote server has gone away";
    case RPC_E_CONNECTION_TERMINATED: return "The connection to the session bus was lost";
    case E_BUS_UNREACHABLE: return "The session bus cannot be reached";
    case RPC_E_SERVERCALL_RETRYLATER: return "The server is busy with this client's calls; retry later";
    case E_MESSAGE_TOO_LARGE: return "The value is too large to send";
    case E_CHANGED_STATE: return "The picture has changed since it was read";
    // Also reached by success codes other than 0 and 1, so this text alone does not tell that a
    // call failed.
    default: return "Automation error";
    }
}

} // namespace varnel
