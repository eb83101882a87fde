#include "config/retransmission_config.h"

#include "config/fixed_hosts.h"
#include "signals/signal_table.h"

namespace telvar::config {

using namespace text::literals;
namespace {

// Retransmission row layout: the columns of a signal to pass on.
enum Col {
    kChannelNumber = 0,     // channel the dispatch system files the signal under
    kRemoteUnitNumber = 2,  // remote unit it files it under
    kPoint = 4,             // point it files it under
    kSentAddress = 7,       // information object address the signal is sent under
    kStatusMarker = 8,      // "1": sent as a status
    kMeasurementMarker = 9, // "1": sent as a measurement
};

// Every stamped line of this kind, the station line of the skeleton apart.
const Stamp kStamp{"27.08.2015 11:23:52", kSecondaryStampHost, "11"};

// Columns: blanks, element, ending, stamp, attributes in order. Lines 1 to 7
// and 18 to 23 are the station skeleton.
const Template& HwTemplate() {
    static const Template t = StationDocument(
        /* 6 */ kStamp, {
            {"TmPnum.24Tcpraw", Fixed("250")},
            {"BP.240RawName", Fixed("Ретрансляция")},
            {"BP.240RawRole", Fixed("+ (сервер)")},
            {"BP.240RawOurIpPort", Fixed("2404")}},
        /* 7 */ kStamp, {
        /*  8 */ Once({5, "iec104Send", Ends::Open, kStamp, {
                     {"iec104SSTimeCorr", Fixed("0 (игнорировать)")}}}),
        /*  9 */ Once({6, "iec101SecAsdu", Ends::Open, kStamp, {
                     {"iec101SAAsduAddr", Fixed("201")}}}),
        /* 10 */ Once({7, "iec101SecStg", Ends::Open, kStamp}),
        /* 11 */ ForEachRow(CellIs(kStatusMarker, "1"_ascii), {8, "iec101SecSt", Ends::Empty, kStamp, {
                     {"iec101SVStAddr", Column(kSentAddress)},
                     {"iec101SVStTmsChn", Column(kChannelNumber)},
                     {"iec101SVStTmsRtu", Column(kRemoteUnitNumber)},
                     {"iec101SVStTmsPt", Column(kPoint)}}}),
        /* 12 */ Once({7, "iec101SecStg", Ends::Close}),
        /* 13 */ Once({7, "iec101SecAng", Ends::Open, kStamp}),
        /* 14 */ ForEachRow(CellIs(kMeasurementMarker, "1"_ascii), {8, "iec101SecAnf", Ends::Empty, kStamp, {
                     {"iec101SVAnfAddr", Column(kSentAddress)},
                     {"iec101SVAnfTmsChn", Column(kChannelNumber)},
                     {"iec101SVAnfTmsRtu", Column(kRemoteUnitNumber)},
                     {"iec101SVAnfTmsPt", Column(kPoint)}}}),
        /* 15 */ Once({7, "iec101SecAng", Ends::Close}),
        /* 16 */ Once({6, "iec101SecAsdu", Ends::Close}),
        /* 17 */ Once({5, "iec104Send", Ends::Close}),
        });
    return t;
}

}  // namespace

Document BuildRetransmissionHw(const SignalTable& table) {
    Document d;
    d.build(HwTemplate(), {table});
    return d;
}


void WriteRetransmissionConfig(const SignalTable& table, const QString& folder) {
    config::SaveDocument(config::HwTemplate(), {table}, folder, "hw.cfg");
}

}  // namespace telvar::config
