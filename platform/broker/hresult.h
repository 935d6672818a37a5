#pragma once

#include <cstdint>

namespace varnel {

using HRESULT = int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT MakeHresult(uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);

inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);

inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT MK_E_UNAVAILABLE = MakeHresult(0x800401E3);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHresult(0x80010108);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHresult(0x8001011F);
inline constexpr HRESULT RPC_E_SERVER_DIED = MakeHresult(0x80010007);
// This process's own connection to the session bus ended (the bus daemon, or the link to
// it, went): the server may well still be running, and may have done what was asked.
inline constexpr HRESULT RPC_E_CONNECTION_TERMINATED = MakeHresult(0x80010006);
// The session bus cannot be reached at all (no daemon at its address, authentication
// refused): the Win32 RPC_S_SERVER_UNAVAILABLE as an HRESULT. SessionBusTrouble() says why.
inline constexpr HRESULT E_BUS_UNREACHABLE = MakeHresult(0x800706BA);
// The server refused the call for now (it has too much of the caller's waiting).
inline constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = MakeHresult(0x8001010A);
// A value too large to travel inline in one bus message (the Win32 code for a message
// that exceeds the maximum size, as an HRESULT).
inline constexpr HRESULT E_MESSAGE_TOO_LARGE = MakeHresult(0x800710F0);
// A put that names the grid it changes finds another grid there now.
inline constexpr HRESULT E_CHANGED_STATE = MakeHresult(0x8000000C);

// A short, stable English description of a code, for messages and error replies.
const char* DescribeHresult(HRESULT hr);

} // namespace varnel
