#pragma once
// The three host values the configuration templates carry. The dispatch
// system reads them as they are; change them here and nowhere else.

#include <string_view>

namespace telvar::config {

// Computer-name part of the g:chu account stamps of the reception files and
// of the station line that both kinds of "hw.cfg" share.
inline constexpr std::string_view kPrimaryStampHost = "TMSERVER1";
// Computer-name part of the stamps of the retransmission "hw.cfg".
inline constexpr std::string_view kSecondaryStampHost = "TMSERVER2";
// The remote unit's IPv4 address in the reception "hw.cfg".
inline constexpr std::string_view kRemoteDeviceAddress = "192.168.1.10";

}  // namespace telvar::config
