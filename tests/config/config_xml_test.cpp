// For tables of random cell bytes, every document is well-formed XML to a
// real parser, declares UTF-8, is valid UTF-8, and every value reads back as
// its cell's text.

#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "config_test_util.h"
#include "read_back.h"

#include <pugixml.hpp>

#include <map>
#include <random>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::config;

using namespace config_test;

namespace {

// The result is raw Windows-1251 bytes, not UTF-8, and may hold zero bytes, control characters and
// markup.
std::string RandomCell(std::mt19937& rng) {
    // Mostly markers and short texts, so that every pass and option is taken often.
    static const char* common[] = {"1", "2", "0", "", "1 ", " 1", "01"};
    // The 7 must match the size of the list. About one cell in fourteen is exactly "1", so a table
    // of several rows usually has some entries.
    if (rng() % 2) return common[rng() % 7];
    // Length 0 to 8, so empty cells also come from this branch.
    std::string s(rng() % 9, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 256);
    return s;
}

SignalTable RandomTable(std::mt19937& rng) {
    SignalTable t;
    // Between 1 and 12 rows; with 1 there is only row 0 and every group must come out empty. Row 0
    // is filled at random too, so a builder that read it would soon add an entry that is not
    // expected.
    t.setRowCount(1 + static_cast<int>(rng() % 12));
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < 10; ++c) t.setCell(c, r, Cp1251View(RandomCell(rng)));
    return t;
}

// Parses a document, checking what every document must be.
void Parse(pugi::xml_document& doc, const config::Document& written, const std::string& what) {
    const std::string_view bytes = written.bytes();
    // Checked apart from the parse, because pugixml does not reject malformed UTF-8.
    ASSERT_TRUE(IsValidUtf8(bytes)) << what;
    // parse_default drops the XML declaration, so it is asked for explicitly; the encoding is
    // given so that the parser does not guess it. load_buffer parses its own copy, which lets the
    // tree outlive the temporary document passed in.
    const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(),
                                                     pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    ASSERT_TRUE(r) << what << ": " << r.description() << " at " << r.offset;
    const pugi::xml_node decl = doc.first_child();
    ASSERT_EQ(decl.type(), pugi::node_declaration) << what;
    EXPECT_STREQ(decl.attribute("encoding").value(), "UTF-8") << what;
    EXPECT_STREQ(doc.document_element().name(), "InterfaceSSHConfig") << what;
}

using Expected = std::vector<std::vector<std::pair<std::string, std::string>>>;

// Compares the entries of one group in order, each as its list of names and values, so a swapped
// row or attribute fails as well as a wrong value. Only direct children with exactly this name are
// taken.
void ExpectEntries(const pugi::xml_node& group, const char* element, const Expected& expected, const std::string& what) {
    Expected got;
    for (const pugi::xml_node& n : group.children(element)) got.push_back(Values(n));
    EXPECT_EQ(got, expected) << what << " " << element;
}

TEST(ConfigXml, RandomTablesReadBack) {
    // The seed is fixed and the output of mt19937 is set by the standard, so each run checks the
    // same 300 tables and a failing round can be repeated.
    std::mt19937 rng(20150826);
    for (int round = 0; round < 300; ++round) {
        const SignalTable t = RandomTable(rng);
        // The channel spans the whole int range, negative values included. The remote unit runs
        // from -100 to 99; the cast comes before the subtraction, which would otherwise wrap
        // around in unsigned arithmetic.
        const int channel = static_cast<int>(rng()), remoteUnit = static_cast<int>(rng() % 200) - 100;
        const std::string what = "table " + std::to_string(round);
        const std::string chn = std::to_string(channel), rtu = std::to_string(remoteUnit);
        // Gives the text expected from the parser for a cell, while the next helper compares the
        // raw bytes, as selection depends on the stored cell and not on its converted text.
        auto cell = [&](int c, int r) { return ReadBack(t.cell(c, r).bytes()); };
        auto is = [&](int c, int r, const char* v) { return t.cell(c, r).bytes() == v; };

        // What the rows say, read independently of the templates.
        Expected single, doublePoint, analogs, st, stb, anf, tc, secSt, secAnf;
        for (int r = 1; r < t.rowCount(); ++r) {
            // The order of the pairs matters, as the lists are compared as vectors: point, name,
            // then invert, class and retro where present.
            std::vector<std::pair<std::string, std::string>> status = {{"StatusPoint", cell(0, r)},
                                                                       {"StatusName", cell(1, r)}};
            if (is(8, r, "1")) status.emplace_back("StatusInvert", "+ (да)");
            if (!t.cell(6, r).empty()) status.emplace_back("StatusClass", cell(6, r));
            if (is(9, r, "1")) status.emplace_back("StatusRetro", "-  (нет)");
            // The address column is a parameter because commands use column 3 and the others
            // column 2. Channel and remote unit are the same for all rows.
            auto map = [&](const std::string& k, int addressColumn) {
                return std::vector<std::pair<std::string, std::string>>{{"iec101PV" + k + "Addr", cell(addressColumn, r)},
                                                                        {"iec101PV" + k + "TmsChn", chn},
                                                                        {"iec101PV" + k + "TmsRtu", rtu},
                                                                        {"iec101PV" + k + "TmsPt", cell(0, r)}};
            };
            // The comma keeps both additions under the one condition: the row must appear in the
            // status document and in the address map alike.
            if (is(4, r, "1")) single.push_back(status), st.push_back(map("St", 2));
            if (is(4, r, "2")) doublePoint.push_back(status), stb.push_back(map("Stb", 2));
            if (is(5, r, "1")) analogs.push_back({{"AnalogPoint", cell(0, r)}, {"AnalogName", cell(1, r)}}),
                anf.push_back(map("Anf", 2));
            if (!t.cell(3, r).empty()) tc.push_back(map("Tc", 3));
            // Here channel, remote unit and point are cells of the row, not the arguments of the
            // build.
            auto sec = [&](const std::string& k) {
                return std::vector<std::pair<std::string, std::string>>{{"iec101SV" + k + "Addr", cell(7, r)},
                                                                        {"iec101SV" + k + "TmsChn", cell(0, r)},
                                                                        {"iec101SV" + k + "TmsRtu", cell(2, r)},
                                                                        {"iec101SV" + k + "TmsPt", cell(4, r)}};
            };
            if (is(8, r, "1")) secSt.push_back(sec("St"));
            if (is(9, r, "1")) secAnf.push_back(sec("Anf"));
        }

        pugi::xml_document tms, hw, re;
        ASSERT_NO_FATAL_FAILURE(Parse(tms, config::BuildReceptionTms(t, channel, remoteUnit), what + " tms"));
        ASSERT_NO_FATAL_FAILURE(Parse(hw, config::BuildReceptionHw(t, channel, remoteUnit), what + " hw"));
        ASSERT_NO_FATAL_FAILURE(Parse(re, config::BuildRetransmissionHw(t), what + " retransmission"));

        const pugi::xml_node channelNode = tms.document_element().child("CHANNEL");
        EXPECT_EQ(channelNode.attribute("ChannelNum").value(), chn);
        const pugi::xml_node rtuNode = channelNode.child("RTU");
        EXPECT_EQ(rtuNode.attribute("RTUNum").value(), rtu);
        const pugi::xml_node statuses = rtuNode.child("STATUSES");
        ExpectEntries(statuses, "STATUS", single, what);
        // Both groups have the same name, so the second is reached as the sibling of the first.
        ExpectEntries(statuses.next_sibling("STATUSES"), "STATUS", doublePoint, what);
        ExpectEntries(rtuNode.child("ANALOGS"), "ANALOG", analogs, what);

        // The dots belong to the element names; only the slash separates the steps.
        const pugi::xml_node asdu = hw.document_element().first_element_by_path(
            "TMSTATION/TMD85000000/TMADAPT.24TcprawTCP_0/TMPORT.24Tcpraw/TMO_IEC_870_5_104/iec104Recv/iec101PrimAsdu");
        // A null node has no children, so without this check every group expected to be empty
        // would pass on a wrong path.
        ASSERT_TRUE(asdu) << what;
        const pugi::xml_node stg = asdu.child("iec101PrimStg");
        ExpectEntries(stg, "iec101PrimSt", st, what);
        ExpectEntries(stg.next_sibling("iec101PrimStg"), "iec101PrimStb", stb, what);
        ExpectEntries(asdu.child("iec101PrimAng"), "iec101PrimAnf", anf, what);
        ExpectEntries(asdu.child("iec101PrimTcg"), "iec101PrimTc", tc, what);

        const pugi::xml_node secAsdu = re.document_element().first_element_by_path(
            "TMSTATION/TMD85000000/TMADAPT.24TcprawTCP_0/TMPORT.24Tcpraw/TMO_IEC_870_5_104/iec104Send/iec101SecAsdu");
        ASSERT_TRUE(secAsdu) << what;
        ExpectEntries(secAsdu.child("iec101SecStg"), "iec101SecSt", secSt, what);
        ExpectEntries(secAsdu.child("iec101SecAng"), "iec101SecAnf", secAnf, what);
    }
}

TEST(ConfigXml, FixedTextsReadBack) {
    // Only an empty row 0, so what is read back is the fixed text of the templates, with its
    // Cyrillic values.
    const SignalTable t = MakeTable({});
    pugi::xml_document tms, hw, re;
    ASSERT_NO_FATAL_FAILURE(Parse(tms, config::BuildReceptionTms(t, 1, 63), "tms"));
    ASSERT_NO_FATAL_FAILURE(Parse(hw, config::BuildReceptionHw(t, 1, 63), "hw"));
    ASSERT_NO_FATAL_FAILURE(Parse(re, config::BuildRetransmissionHw(t), "retransmission"));
    EXPECT_STREQ(tms.document_element().first_element_by_path("CHANNEL/RTU").attribute("RTUName").value(), "Подстанция");
    const pugi::xml_node port = re.document_element().first_element_by_path("TMSTATION/TMD85000000/TMADAPT.24TcprawTCP_0/TMPORT.24Tcpraw");
    EXPECT_STREQ(port.attribute("BP.240RawName").value(), "Ретрансляция");
    EXPECT_STREQ(port.attribute("BP.240RawRole").value(), "+ (сервер)");
    EXPECT_STREQ(port.first_element_by_path("TMO_IEC_870_5_104/iec104Send").attribute("iec104SSTimeCorr").value(),
                 "0 (игнорировать)");
    // pugixml does not process namespaces, so the declaration reads as an ordinary attribute.
    EXPECT_STREQ(hw.document_element().attribute("xmlns:g").value(), "urn:1");
}

}  // namespace
