#include <windows.h>

#include <string>

#include "time/system_clock_status.h"

namespace kestrave {
namespace {

// GetSystemTimeAdjustmentPrecise (Windows 10 and later), looked up where it
// exists; older systems and Wine without it fall back to the coarse call.
bool adjustment_disabled(bool& disabled) {
  using Precise = BOOL(WINAPI*)(PDWORD64, PDWORD64, PBOOL);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto precise = kernel ? reinterpret_cast<Precise>(reinterpret_cast<void*>(
                                    GetProcAddress(kernel, "GetSystemTimeAdjustmentPrecise")))
                              : nullptr;
  BOOL off = TRUE;
  if (precise) {
    DWORD64 adjustment = 0, increment = 0;
    if (!precise(&adjustment, &increment, &off)) return false;
  } else {
    DWORD adjustment = 0, increment = 0;
    if (!GetSystemTimeAdjustment(&adjustment, &increment, &off)) return false;
  }
  disabled = off != FALSE;
  return true;
}

bool time_service_running() {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  bool running = false;
  if (const SC_HANDLE service = OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status{};
    running = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

// The first name of the service's NtpServer setting ("time.windows.com,0x9").
std::string configured_source() {
  wchar_t value[512];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters",
                   L"NtpServer", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring wide(value);
  wide = wide.substr(0, wide.find_first_of(L", "));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace

SystemClockStatus read_system_clock_status() {
  WindowsClockAnswer a;
  a.adjustment_read = adjustment_disabled(a.adjustment_disabled);
  a.time_service_running = time_service_running();
  a.configured_source = configured_source();
  return status_from_windows(a);
}

}  // namespace kestrave
