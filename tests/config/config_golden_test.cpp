// The files written for two small tables, compared byte for byte with the
// checked-in expectations (set TELVAR_UPDATE_GOLDEN=1 to rewrite those after
// a deliberate change; then check every line again by eye).

#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "config_test_util.h"

#include <cstdlib>

using namespace telvar;
using namespace telvar::signal_list;
using namespace telvar::config;

using namespace config_test;

namespace {

// Every pass, every marker and optional attribute, Cyrillic and special
// characters; row 0 would select everything if it were read.
SignalTable ReceptionTable() {
    return MakeTable(
        {
            {"101", "Выключатель Q1", "1001", "7", "1", "1", "Класс A", "", "1", "1"},   // every pass, every option
            {"102", "Разъединитель\tQS1", "1002", "", "2", "", "", "", "", ""},          // double-point, no option
            {"103", "Ток A & <B> \"C\" >", "2001", "", "3", "1", "", "", "", ""},       // measurement only
            {"104", "Команда", "3001", "0", "", "", "", "", "", ""},                     // command "0" only
            {"105", "Нет: пробел перед", "1005", "", " 1", " 1", "Класс", "", "1", "1"},  // selects nothing
            {"106", "Нет: пробел после", "1006", "", "1 ", "1 ", "", "", "", ""},         // selects nothing
            {"107", "Нет: ноль впереди", "1007", "", "01", "01", "", "", "", ""},         // selects nothing
            {"108", "ТС2 класс 0, ретро", "1008", "", "2", "", "0", "", "01", "1"},
            {"109", "ТС1 инверсия", "1009", "", "1", "", "", "1", "1", "1 "},
            {"П110", "Кириллица в номере", "А1010", "Б7", "1", "", "", "", "", ""},
            {"", "", "", "", "1", "", "", "", "", ""},                                   // empty values
            {"112", "Сигнал\x01x", "1012", "", "2", "1", "", "", "", ""},               // a control character
        },
        {"0", "Заголовок", "0", "5", "1", "1", "Класс", "", "1", "1"});
}

SignalTable RetransmissionTable() {
    return MakeTable(
        {
            {"1", "имя", "63", "x", "101", "", "", "4001", "1", ""},  // status only
            {"1", "", "63", "", "102", "", "", "4002", "", "1"},      // measurement only
            {"2", "", "64", "", "103", "", "", "4003", "1", "1"},     // both
            {"2", "", "64", "", "104", "", "", "4004", "1 ", "01"},   // nothing
            {"2", "", "64", "", "105", "", "", "4005", "2", "0"},     // nothing
            {"", "", "", "", "", "", "", "", "1", "1"},               // marked, empty values
            {"-3", "", "К7", "", "<&>", "", "", "\"9\"", "1", ""},    // values escaped and converted
        },
        {"Канал", "", "КП", "", "Точка", "", "", "Адрес", "1", "1"});
}

void ExpectGolden(const std::string& written, const std::string& goldenName) {
    const std::string golden = std::string(TELVAR_TEST_DATA) + "/" + goldenName;
    if (std::getenv("TELVAR_UPDATE_GOLDEN")) WriteFile(golden, written);
    const std::string expected = ReadFile(golden);
    EXPECT_TRUE(expected == written) << goldenName << " differs:\n" << LineDiff(expected, written);
}

TEST(ConfigGolden, Reception) {
    TempFolder dir;
    WriteReceptionConfig(ReceptionTable(), 3, -63, dir.qpath());
    ExpectGolden(ReadFile(dir.file("tms.cfg")), "reception_tms.cfg");
    ExpectGolden(ReadFile(dir.file("hw.cfg")), "reception_hw.cfg");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));
}

TEST(ConfigGolden, Retransmission) {
    TempFolder dir;
    WriteRetransmissionConfig(RetransmissionTable(), dir.qpath());
    ExpectGolden(ReadFile(dir.file("hw.cfg")), "retransmission_hw.cfg");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg"}));
}

}  // namespace
