#include "fonts/program_strings.h"

#include <array>

namespace kestrave {
namespace {

constexpr auto STRINGS = std::to_array<std::string_view>({
    // Window, menu bar and About window.
    "Kestrave",
    "Milli Clock",
    "Veltrane",
    "Veltrane 初期化失敗",
    "Menu",
    "Hide menu",
    "Show menu",
    "☰",
    "☰ Hide",
    "About / License",
    "License",
    "- Web:",
    "close",
    // Clock panel.
    "NTP Server:",
    "System Clock:",
    "Sync Now",
    "View:",
    "Split",
    "Digital",
    "Analog",
    "Size",
    "Waiting for sync...",
    "OK ",
    "OK NTS ",
    " (RTT ",
    " ms",
    "Error: ",
    "query failed",
    "  next ",
    " sec",
    // Comparison page and charts.
    "NTP Time Comparison",
    "Manual NTP Update",
    "Repeat",
    "Interval(s)",
    "Offset: ",
    "Delay: ",
    "Stratum: ",
    "Authenticated (NTS)",
    "LOST",
    "NO DATA",
    "Offset (ms)",
    "Delay (ms)",
    "−",
    "…",
    // Options window.
    "Options",
    "On Top",
    "fix",
    "Base Colors",
    "White",
    "black",
    "Anti Burn-in",
    "Invert colors on schedule",
    // Error texts that can reach the screen.
    "settings.txt が見つかりません",
    "設定ファイルが空です",
    " を作成できません",
    " を開けません",
    "カレントディレクトリ取得失敗",
    "DNS解決に失敗: ",
    "アドレス解決なし: ",
    "名前解決失敗",
    "全アドレスで失敗",
    "NTS: certificate not trusted",
    "NTS: certificate for another name",
    "NTS: key exchange failed",
    "NTS: key exchange refused",
    "NTS: no common algorithm",
    "NTS: reply not authenticated",
    "NTS: server refused the cookie (NAK)",
    "NTS: not available in this build",
});

}  // namespace

std::span<const std::string_view> program_strings() {
  return STRINGS;
}

}  // namespace kestrave
