/*
 * Turns a signal table, a channel number and a remote unit number into two related configuration
 * documents, each described as an ordered list of line forms. Some lines are written once, others
 * once for each table row that meets a condition. Both templates share the status and measurement
 * conditions, so a row listed in one document is mapped in the other, and channel, unit and point
 * number tie the two entries together. The templates hold no table data and are reused between
 * calls; the table and the two numbers come in as inputs. The same templates serve the builders
 * that return a document and the function that saves both to a folder.
 */
#include "config/reception_config.h"

#include "config/fixed_hosts.h"
#include "signals/signal_table.h"

namespace telvar::config {

using namespace text::literals;
namespace {

// Reception row layout: the columns of a signal to receive.
enum Col {
    // The values are column positions in the table, so they must follow its layout; column 7 is
    // not used here. The point number is the key between the documents: it is written as
    // StatusPoint or AnalogPoint in "tms.cfg" and again beside the address in "hw.cfg".
    kPoint = 0,           // point number in the dispatch system's database
    kName = 1,            // signal name
    kAddress = 2,         // information object address of the status or measurement
    kCommandAddress = 3,  // information object address of the command; not empty: a command
    // One cell holds the kind, so a row is listed as single-point or double-point but not both. A
    // row with another value here gets no status line in either document.
    kStatusKind = 4,      // "1" single-point, "2" double-point
    // Tested apart from the status kind: a row with "1" in both columns appears as a STATUS and as
    // an ANALOG under the same point number.
    kMeasurement = 5,     // "1": a measurement
    kStatusClass = 6,     // written when not empty
    kInvert = 8,          // "1": inverted
    kRetro = 9,           // "1": kept in the retro archive
};

// Both templates must select statuses and measurements through these same conditions. With a
// different test in one of them, "hw.cfg" could map an address to a point that "tms.cfg" does not
// declare.
const Condition kSinglePoint = CellIs(kStatusKind, "1"_ascii);
const Condition kDoublePoint = CellIs(kStatusKind, "2"_ascii);
const Condition kIsMeasurement = CellIs(kMeasurement, "1"_ascii);
// There is no marker column for commands; the address itself decides. Only "hw.cfg" uses this
// condition, as "tms.cfg" has no section for commands.
const Condition kIsCommand = CellNotEmpty(kCommandAddress);

// The times are fixed texts, not read from the clock, so repeated runs write the same stamps. The
// host is the same for every stamp made here.
Stamp At(std::string_view time, std::string_view user) { return {time, kPrimaryStampHost, user}; }

// Single-point and double-point entries of tms.cfg are the same line.
LineForm StatusEntry() {
    // An attribute with a condition is left out when the row fails it: an invert cell of "0" gives
    // no StatusInvert at all, not a negative one. The kind is not written in the line; only the
    // enclosing STATUSES block tells single-point from double-point.
    return {3, "STATUS", Ends::Empty, At("26.08.2015 13:23:08", "1"), {
        {"StatusPoint", Column(kPoint)},
        {"StatusName", Column(kName)},
        {"StatusInvert", Fixed("+ (да)"), CellIs(kInvert, "1"_ascii)},
        {"StatusClass", Column(kStatusClass), CellNotEmpty(kStatusClass)},
        {"StatusRetro", Fixed("-  (нет)"), CellIs(kRetro, "1"_ascii)},
    }};
}

// Columns: blanks, element, ending, stamp (time, user), attributes in order.
const Template& TmsTemplate() {
    // Built on the first call and shared afterwards, so nothing specific to one table may be put
    // in it. The order of entries is the order of lines. Opening and closing lines are separate
    // entries that must be kept in pairs by hand, and being unconditional they stay when no row
    // matches: without double-point rows, entry 8 is followed directly by entry 10.
    static const Template t = {
        /*  1 */ Once(XmlDeclaration()),
        /*  2 */ Once(RootOpening()),
        /*  3 */ Once({0, "CHANNEL", Ends::Open, At("26.08.2015 16:01:27", "TM"), {
                     {"ChannelNum", kChannel}}}),
        /*  4 */ Once({1, "RTU", Ends::Open, At("26.08.2015 14:06:07", "TM"), {
                     {"RTUNum", kRemoteUnit},
                     {"RTUName", Fixed("Подстанция")}}}),
        /*  5 */ Once({2, "STATUSES", Ends::Open, At("26.08.2015 13:22:30", "11"), {
                     {"StaDesc", Fixed("Телесигналы однопозиционные")}}}),
        /*  6 */ ForEachRow(kSinglePoint, StatusEntry()),
        /*  7 */ Once({2, "STATUSES", Ends::Close}),
        /*  8 */ Once({2, "STATUSES", Ends::Open, At("26.08.2015 13:22:30", "11"), {
                     {"StaDesc", Fixed("Телесигналы двухпозиционные")}}}),
        /*  9 */ ForEachRow(kDoublePoint, StatusEntry()),
        /* 10 */ Once({2, "STATUSES", Ends::Close}),
        /* 11 */ Once({2, "ANALOGS", Ends::Open, At("26.08.2015 16:36:00", "1"), {
                     {"AnaDesc", Fixed("Телеизмерения")}}}),
        /* 12 */ ForEachRow(kIsMeasurement, {3, "ANALOG", Ends::Empty, At("26.08.2015 16:36:11", "1"), {
                     {"AnalogPoint", Column(kPoint)},
                     {"AnalogName", Column(kName)}}}),
        /* 13 */ Once({2, "ANALOGS", Ends::Close}),
        /* 14 */ Once({0, "RTU", Ends::Close}),
        /* 15 */ Once({0, "CHANNEL", Ends::Close}),
        /* 16 */ Once({0, "TMS_ST_CLASSES", Ends::Open}),
        /* 17 */ Once({1, "TMS_ST_CLASS", Ends::Empty, At("26.08.2015 15:55:54", "11"), {
                     {"TmsStClassNum", Fixed("1")},
                     {"TmsStClassName", Fixed("111111")}}}),
        /* 18 */ Once({0, "TMS_ST_CLASSES", Ends::Close}),
        /* 19 */ Once(RootClosing()),
    };
    return t;
}

// Lines 1 to 7 and 24 to 29 are the station skeleton.
const Template& HwTemplate() {
    static const Template t = StationDocument(
        /* 6 */ At("26.08.2015 14:04:18", "TM"), {
            {"TmPnum.24Tcpraw", Fixed("1")},
            {"BP.240RawName", Fixed("port")},
            {"BP.240RawRemIpAddr", Fixed(kRemoteDeviceAddress)},
            {"BP.240RawRemIpPort", Fixed("2404")}},
        /* 7 */ At("26.08.2015 14:03:44", "TM"), {
        /*  8 */ Once({5, "iec104Recv", Ends::Open, At("26.08.2015 14:03:49", "TM")}),
        /*  9 */ Once({6, "iec101PrimAsdu", Ends::Open, At("26.08.2015 14:03:59", "TM"), {
                     {"iec101PAAsduAddr", Fixed("1")},
                     {"iec101PAName", Fixed("1")}}}),
        /* 10 */ Once({7, "iec101PrimStg", Ends::Open, At("26.08.2015 14:05:22", "TM"), {
                     {"iec101PStgName", Fixed("GroupTS_Однопозиц")}}}),
        /* 11 */ ForEachRow(kSinglePoint, {8, "iec101PrimSt", Ends::Empty, At("26.08.2015 14:05:36", "TM"), {
                     {"iec101PVStAddr", Column(kAddress)},
                     {"iec101PVStTmsChn", kChannel},
                     {"iec101PVStTmsRtu", kRemoteUnit},
                     {"iec101PVStTmsPt", Column(kPoint)}}}),
        /* 12 */ Once({7, "iec101PrimStg", Ends::Close}),
        /* 13 */ Once({7, "iec101PrimStg", Ends::Open, At("26.08.2015 15:29:54", "zz"), {
                     {"iec101PStgName", Fixed("GroupTS_Двухпозиц")}}}),
        /* 14 */ ForEachRow(kDoublePoint, {8, "iec101PrimStb", Ends::Empty, At("26.08.2015 14:05:36", "TM"), {
                     {"iec101PVStbAddr", Column(kAddress)},
                     {"iec101PVStbTmsChn", kChannel},
                     {"iec101PVStbTmsRtu", kRemoteUnit},
                     {"iec101PVStbTmsPt", Column(kPoint)}}}),
        /* 15 */ Once({7, "iec101PrimStg", Ends::Close}),
        /* 16 */ Once({7, "iec101PrimAng", Ends::Open, At("26.08.2015 15:28:54", "TM"), {
                     {"iec101PAngName", Fixed("Телеизмерения")}}}),
        /* 17 */ ForEachRow(kIsMeasurement, {8, "iec101PrimAnf", Ends::Empty, At("26.08.2015 15:29:10", "TM"), {
                     {"iec101PVAnfAddr", Column(kAddress)},
                     {"iec101PVAnfTmsChn", kChannel},
                     {"iec101PVAnfTmsRtu", kRemoteUnit},
                     {"iec101PVAnfTmsPt", Column(kPoint)}}}),
        /* 18 */ Once({7, "iec101PrimAng", Ends::Close}),
        /* 19 */ Once({7, "iec101PrimTcg", Ends::Open, At("26.08.2015 15:30:22", "TM"), {
                     {"iec101PTcgName", Fixed("Телеуправление")}}}),
        /* 20 */ ForEachRow(kIsCommand, {8, "iec101PrimTc", Ends::Empty, At("26.08.2015 15:30:35", "TM"), {
                     {"iec101PVTcAddr", Column(kCommandAddress)},
                     {"iec101PVTcTmsChn", kChannel},
                     {"iec101PVTcTmsRtu", kRemoteUnit},
                     {"iec101PVTcTmsPt", Column(kPoint)}}}),
        /* 21 */ Once({7, "iec101PrimTcg", Ends::Close}),
        /* 22 */ Once({6, "iec101PrimAsdu", Ends::Close}),
        /* 23 */ Once({5, "iec104Recv", Ends::Close}),
        });
    return t;
}

}  // namespace

// Fills a document from the template and returns it without writing to a folder. The channel and
// unit numbers are used as given, with no range check here.
Document BuildReceptionTms(const SignalTable& table, int channel, int remoteUnit) {
    Document d;
    d.build(TmsTemplate(), {table, channel, remoteUnit});
    return d;
}

// Pass the same table, channel and unit as for BuildReceptionTms, because the address map refers
// to points by all three numbers.
Document BuildReceptionHw(const SignalTable& table, int channel, int remoteUnit) {
    Document d;
    d.build(HwTemplate(), {table, channel, remoteUnit});
    return d;
}


// One set of inputs serves both files, which keeps the channel, unit and point numbers in the
// address map equal to those declared in "tms.cfg".
void WriteReceptionConfig(const SignalTable& table, int channel, int remoteUnit, const QString& folder) {
    // Each document goes into its new file as it is built; "hw.cfg" is begun only once "tms.cfg" is in place.
    const config::Inputs in{table, channel, remoteUnit};
    config::SaveDocument(config::TmsTemplate(), in, folder, "tms.cfg");
    // An exception here leaves the new "tms.cfg" in the folder, since nothing in this function
    // takes the first save back. After such a failure the two files may not match until both are
    // written again.
    config::SaveDocument(config::HwTemplate(), in, folder, "hw.cfg");
}

}  // namespace telvar::config
