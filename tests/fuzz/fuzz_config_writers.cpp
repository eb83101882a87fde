// The three configuration documents from a table made of any bytes: each is
// valid UTF-8 and well-formed XML, and each group holds one element for
// every row it selects, in order, with that row's values read back whole.

#include <fuzzer/FuzzedDataProvider.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read_back.h"
#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "signals/signal_table.h"

using namespace telvar;
using namespace telvar::signal_list;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A cell: as often as not a marker or a near miss, so that every pass and
// every optional value is taken; otherwise any bytes.
std::string Cell(FuzzedDataProvider& in) {
    static const char* const kMarkers[] = {"1", "2", "", "1 ", "01"};
    const size_t kind = in.ConsumeIntegralInRange<size_t>(0, 9);
    return kind < std::size(kMarkers) ? kMarkers[kind] : in.ConsumeRandomLengthString(40);
}

// A test on a row: its cell in `column` is `is`, or, with no `is`, not empty.
struct Test {
    int column = -1;  // -1: every row
    const char* is = nullptr;
};

bool Holds(const SignalTable& t, int row, Test test) {
    if (test.column < 0) return true;
    const std::string_view cell = t.cell(test.column, row).bytes();
    return test.is ? cell == test.is : !cell.empty();
}

// Where an element's value comes from: a cell of its row, or not.
enum Source { kChannel = -1, kRemoteUnit = -2, kFixed = -3 };

struct Value {
    std::string name;
    int from;                // a column, or a Source
    const char* fixed = "";  // kFixed: the text
    Test when = {};
};

struct Group {
    int document;         // 0 tms.cfg, 1 reception hw.cfg, 2 retransmission hw.cfg
    std::string path;     // from the root element
    int nth;              // which element at that path
    const char* element;  // one per selected row, nothing else
    Test selects;
    std::vector<Value> values;
};

std::vector<Group> MakeGroups() {
    const std::vector<Value> status = {{"StatusPoint", 0},
                                       {"StatusName", 1},
                                       {"StatusInvert", kFixed, "+ (да)", {8, "1"}},
                                       {"StatusClass", 6, "", {6}},
                                       {"StatusRetro", kFixed, "-  (нет)", {9, "1"}}};
    auto received = [](const std::string& kind, int address) {
        const std::string v = "iec101PV" + kind;
        return std::vector<Value>{{v + "Addr", address}, {v + "TmsChn", kChannel}, {v + "TmsRtu", kRemoteUnit},
                                  {v + "TmsPt", 0}};
    };
    auto sent = [](const std::string& kind) {
        const std::string v = "iec101SV" + kind;
        return std::vector<Value>{{v + "Addr", 7}, {v + "TmsChn", 0}, {v + "TmsRtu", 2}, {v + "TmsPt", 4}};
    };
    const std::string port = "TMSTATION/TMD85000000/TMADAPT.24TcprawTCP_0/TMPORT.24Tcpraw/TMO_IEC_870_5_104/";
    const std::string recv = port + "iec104Recv/iec101PrimAsdu/", send = port + "iec104Send/iec101SecAsdu/";
    return {
        {0, "CHANNEL/RTU/STATUSES", 0, "STATUS", {4, "1"}, status},
        {0, "CHANNEL/RTU/STATUSES", 1, "STATUS", {4, "2"}, status},
        {0, "CHANNEL/RTU/ANALOGS", 0, "ANALOG", {5, "1"}, {{"AnalogPoint", 0}, {"AnalogName", 1}}},
        {1, recv + "iec101PrimStg", 0, "iec101PrimSt", {4, "1"}, received("St", 2)},
        {1, recv + "iec101PrimStg", 1, "iec101PrimStb", {4, "2"}, received("Stb", 2)},
        {1, recv + "iec101PrimAng", 0, "iec101PrimAnf", {5, "1"}, received("Anf", 2)},
        {1, recv + "iec101PrimTcg", 0, "iec101PrimTc", {3}, received("Tc", 3)},
        {2, send + "iec101SecStg", 0, "iec101SecSt", {8, "1"}, sent("St")},
        {2, send + "iec101SecAng", 0, "iec101SecAnf", {9, "1"}, sent("Anf")},
    };
}

// Parses a document, checking what every document is.
pugi::xml_node Root(pugi::xml_document& doc, const config::Document& written) {
    const std::string_view bytes = written.bytes();
    Check(config_test::IsValidUtf8(bytes));
    Check(doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration,
                          pugi::encoding_utf8));
    Check(std::string_view(doc.first_child().attribute("encoding").value()) == "UTF-8");
    Check(std::string_view(doc.document_element().name()) == "InterfaceSSHConfig");
    return doc.document_element();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int channel = in.ConsumeIntegral<int>(), remoteUnit = in.ConsumeIntegral<int>();
    SignalTable t;
    t.setRowCount(in.ConsumeIntegralInRange(1, 40));
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < SignalTable::kColumns; ++c) t.setCell(c, r, telvar::text::Cp1251View(Cell(in)));

    pugi::xml_document docs[3];
    const pugi::xml_node roots[3] = {Root(docs[0], config::BuildReceptionTms(t, channel, remoteUnit)),
                                     Root(docs[1], config::BuildReceptionHw(t, channel, remoteUnit)),
                                     Root(docs[2], config::BuildRetransmissionHw(t))};
    const std::string chn = std::to_string(channel), rtu = std::to_string(remoteUnit);
    auto value = [&](const Value& v, int row) -> std::string {
        switch (v.from) {
        case kChannel: return chn;
        case kRemoteUnit: return rtu;
        case kFixed: return v.fixed;
        }
        return config_test::ReadBack(t.cell(v.from, row).bytes());
    };
    Check(roots[0].child("CHANNEL").attribute("ChannelNum").value() == chn);
    Check(roots[0].first_element_by_path("CHANNEL/RTU").attribute("RTUNum").value() == rtu);

    static const std::vector<Group> groups = MakeGroups();
    for (const Group& g : groups) {
        pugi::xml_node group = roots[g.document].first_element_by_path(g.path.c_str());
        for (int i = 0; i < g.nth; ++i) group = group.next_sibling(group.name());
        Check(group);
        pugi::xml_node n = group.first_child();
        for (int r = 1; r < t.rowCount(); ++r) {
            if (!Holds(t, r, g.selects)) continue;
            std::vector<std::pair<std::string, std::string>> expected;
            for (const Value& v : g.values)
                if (Holds(t, r, v.when)) expected.emplace_back(v.name, value(v, r));
            Check(std::string_view(n.name()) == g.element && config_test::Values(n) == expected);
            n = n.next_sibling();
        }
        Check(!n);
    }
    return 0;
}
