// Variant <-> UNO Any conversions; they run in the local UNO runtime and
// need no office.

#include "platform/office/automation.h"
#include "platform/office/office_session.h"
#include "platform/office/uno_runtime.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <cppu/unotype.hxx>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

using telvar::office::AutomationError;
using telvar::office::UnoFromAny;
using telvar::office::UnoToAny;
using telvar::office::Variant;
using telvar::office::VariantArray;
using css::uno::Any;
using css::uno::Sequence;
using rtl::OUString;

namespace {

// The local runtime belongs to a session, as in the program.
class Session : public ::testing::Environment {
    // The session is built here and not in a constructor, so the runtime starts when the test run
    // begins and not while globals are being set up.
    void SetUp() override { session_ = std::make_unique<telvar::office::OfficeSession>(); }
    void TearDown() override { session_.reset(); }
    std::unique_ptr<telvar::office::OfficeSession> session_;
};
// Googletest takes ownership of the environment and deletes it, so kSession must not be deleted by
// hand. The initialiser registers it before main starts the tests.
const auto* const kSession = ::testing::AddGlobalTestEnvironment(new Session);

template <class T>
css::uno::Type typeOf() {
    return cppu::UnoType<T>::get();
}

// A cell's value tells its place: row 1, column 2 holds 12. A swapped or shifted index therefore
// shows as a wrong number.
Variant table(int rows, int cols) {
    auto a = std::make_shared<VariantArray>(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) a->at(r, c) = Variant(r * 10 + c);
    return Variant(a);
}

// The Any for this case is built from an address and an explicit type, because UNO's C++ binding
// names unsigned short through a marker type. That needs a variable to point at.
const sal_uInt16 kUShort = 65535;

// A pointer never becomes a Boolean; a text literal is a UTF-8 text.
static_assert(!std::is_constructible_v<Variant, int*>);
static_assert(!std::is_constructible_v<Variant, const void*>);
static_assert(std::is_constructible_v<Variant, const char*>);

// Integers that fit int32 are expected as integers, whatever their UNO width; larger ones as
// doubles. So 4000000000, above 2147483647, becomes 4000000000.0, and 1 << 40 becomes
// 1099511627776.0, which a double holds exactly. An enum gives its number: CENTER is 2.
TEST(UnoConversion, ScalarsFromAny) {
    struct Case {
        const char* what;
        Any any;
        Variant expected;
    } cases[] = {
        {"void", Any(), Variant()},
        {"boolean", Any(true), Variant(true)},
        {"byte", Any(static_cast<sal_Int8>(-5)), Variant(-5)},
        {"short", Any(static_cast<sal_Int16>(-300)), Variant(-300)},
        {"unsigned short", Any(static_cast<const void*>(&kUShort), cppu::UnoType<cppu::UnoUnsignedShortType>::get()), Variant(65535)},
        {"long", Any(static_cast<sal_Int32>(-70000)), Variant(-70000)},
        {"unsigned long beyond int32", Any(static_cast<sal_uInt32>(4000000000u)), Variant(4000000000.0)},
        {"hyper within int32", Any(static_cast<sal_Int64>(12)), Variant(12)},
        {"hyper beyond int32", Any(static_cast<sal_Int64>(1) << 40), Variant(1099511627776.0)},
        {"float", Any(0.5f), Variant(0.5)},
        {"double", Any(2.25), Variant(2.25)},
        {"string", Any(OUString("\xd0\xa2\xd0\xa1", 4, RTL_TEXTENCODING_UTF8)), Variant("ТС")},
        {"enum", Any(css::table::CellHoriJustify_CENTER), Variant(2)},
    };
    for (const Case& c : cases) {
        // The cases share one check, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UnoFromAny(c.any), c.expected);
    }
}

// The target type steers the conversion: the integer 3 becomes a double, the double 7.0 a short,
// the number 2 an enum value.
TEST(UnoConversion, ScalarsToTargetTypes) {
    EXPECT_EQ(UnoToAny(Variant(3), typeOf<double>()), Any(3.0));
    EXPECT_EQ(UnoToAny(Variant(2), typeOf<css::table::CellHoriJustify>()), Any(css::table::CellHoriJustify_CENTER));
    EXPECT_EQ(UnoToAny(Variant(7.0), typeOf<sal_Int16>()), Any(static_cast<sal_Int16>(7)));
    EXPECT_EQ(UnoToAny(Variant(true), typeOf<Any>()), Any(true));
    EXPECT_EQ(UnoToAny(Variant("x"), typeOf<OUString>()), Any(OUString("x")));
    // Nothing given: the parameter's own default.
    EXPECT_EQ(UnoToAny(Variant(), typeOf<OUString>()), Any(OUString()));
    // Null counts as nothing given, like the empty Variant above, so a number parameter gets 0.
    EXPECT_EQ(UnoToAny(Variant::null(), typeOf<sal_Int32>()), Any(static_cast<sal_Int32>(0)));
    // Without a target there is no default to take, and the result is a void Any.
    EXPECT_FALSE(UnoToAny(Variant()).hasValue());
    // A text that cannot become the enum raises an error instead of falling back to the default.
    EXPECT_THROW(UnoToAny(Variant("abc"), typeOf<css::table::CellHoriJustify>()), AutomationError);
}

TEST(UnoConversion, TwoDimensionalArrays) {
    // No target: rows of cells, as setDataArray takes them.
    Sequence<Sequence<Any>> rows;
    // The extraction fails unless the Any holds exactly this sequence type, so the assertion
    // checks the type as well as the data.
    ASSERT_TRUE(UnoToAny(table(2, 3)) >>= rows);
    ASSERT_EQ(rows.getLength(), 2);
    ASSERT_EQ(rows[1].getLength(), 3);
    EXPECT_EQ(rows[1][2], Any(static_cast<sal_Int32>(12)));

    // Typed rows (setData): elements converted.
    Sequence<Sequence<double>> numbers;
    ASSERT_TRUE(UnoToAny(table(2, 2), typeOf<Sequence<Sequence<double>>>()) >>= numbers);
    EXPECT_EQ(numbers[1][1], 11.0);

    // A one-dimensional target takes the cells row by row.
    Sequence<sal_Int32> flat;
    // The cells come out as 0, 1, 10, 11, so index 2 is the first cell of the second row.
    ASSERT_TRUE(UnoToAny(table(2, 2), typeOf<Sequence<sal_Int32>>()) >>= flat);
    ASSERT_EQ(flat.getLength(), 4);
    EXPECT_EQ(flat[2], 10);

    // And back: a table, ragged rows padded with empty cells.
    Sequence<Sequence<Any>> ragged(2);
    ragged.getArray()[0] = Sequence<Any>(1);
    ragged.getArray()[0].getArray()[0] <<= OUString("a");
    // The first cell of this row stays void. The row is also the longer one, which sets the width
    // of the table to 2.
    ragged.getArray()[1] = Sequence<Any>(2);
    ragged.getArray()[1].getArray()[1] <<= 4.5;
    // held must outlive back, which refers to the array inside it.
    const Variant held = UnoFromAny(Any(ragged));
    const VariantArray& back = *held.array();
    ASSERT_EQ(back.rows(), 2);
    ASSERT_EQ(back.cols(), 2);
    EXPECT_EQ(back.at(0, 0), Variant("a"));
    EXPECT_TRUE(back.at(0, 1).isEmpty());
    EXPECT_EQ(back.at(1, 1), Variant(4.5));
}

// A flat sequence of n elements becomes one row of n columns, not n rows. An empty one still gives
// an array, with no columns.
TEST(UnoConversion, OtherSequencesAreOneRow) {
    Sequence<OUString> names(2);
    names.getArray()[0] = "a";
    names.getArray()[1] = "b";
    const Variant held = UnoFromAny(Any(names));
    const VariantArray& a = *held.array();
    ASSERT_EQ(a.rows(), 1);
    ASSERT_EQ(a.cols(), 2);
    EXPECT_EQ(a.at(0, 1), Variant("b"));
    EXPECT_EQ(UnoFromAny(Any(Sequence<sal_Int32>())).array()->cols(), 0);
}

TEST(UnoConversion, StructsAreObjectsWithTheirMembers) {
    css::beans::PropertyValue p;
    p.Name = "Hidden";
    p.Value <<= true;
    Variant v = UnoFromAny(Any(p));
    ASSERT_TRUE(v.isObject());
    // The member is called Name, so the lookup ignores letter case.
    EXPECT_EQ(v.get("name"), Variant("Hidden"));
    // The changed value must reach the struct built below, where the last check expects false and
    // not the original true.
    v.put("Value", false);

    // A list of them becomes the sequence of structs a method asks for.
    auto list = std::make_shared<VariantArray>(1, 1);
    list->at(0, 0) = v;
    Sequence<css::beans::PropertyValue> props;
    ASSERT_TRUE(UnoToAny(Variant(list), typeOf<Sequence<css::beans::PropertyValue>>()) >>= props);
    ASSERT_EQ(props.getLength(), 1);
    EXPECT_EQ(props[0].Name, "Hidden");
    EXPECT_EQ(props[0].Value, Any(false));
}

// The two queries differ here: type() tells the kind of value, while isObject() also asks for an
// object to be there. A null reference keeps the kind Object.
TEST(UnoConversion, NullInterfaceIsNoObject) {
    Variant v = UnoFromAny(Any(css::uno::Reference<css::uno::XInterface>()));
    EXPECT_EQ(v.type(), Variant::Type::Object);
    EXPECT_FALSE(v.isObject());
}

}  // namespace
