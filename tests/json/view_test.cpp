// JsonView and JsonDocument operations, each run through both forms (T: code page 936 Text, W: UTF-16). The two
// callers below are generated from the operation table itself, so every row is reachable in both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "json/json_document.h"
#include "platform/fault_injection.h"
#include "tests/json/json_test_support.h"

namespace xt::json {
namespace {

using test::Narrow;
using test::Wide;

// Runs the view and document operations through a narrow and a wide text form with one set of test
// bodies. The typed fixture is given a form struct whose static callers are generated from the
// operation table; S turns ASCII arguments into the form's string type, and Out turns results back
// into std::string. A typical body loads JSON into a document, calls operations through F and
// compares the compact text of the whole tree, so side effects show as well as results. The last
// test stands outside the fixture and mixes both forms on one document.
#define XT_TEST_CALL_T(order, name, result, params, args)                    \
  template <class V, class... A>                                             \
  static decltype(auto) name(V&& view, A&&... a) {                           \
    return view.name(std::forward<A>(a)...);                                 \
  }
// The caller keeps the plain name and only the call inside gets the W, so F::GetTextAt reaches
// GetTextAtW here and a test body need not know its form. Perfect forwarding hands output lists on
// as lvalues, so the method fills the caller's own list.
#define XT_TEST_CALL_W(order, name, result, params, args)                    \
  template <class V, class... A>                                             \
  static decltype(auto) name(V&& view, A&&... a) {                           \
    return view.name##W(std::forward<A>(a)...);                              \
  }

// Each caller is a template with an open argument pack, so arguments left out in a test fall back
// to the defaults of the real method: F::TypeAt(d) passes no path at all.
struct TextForm {
  XT_JSON_VIEW_OPERATIONS_1(XT_TEST_CALL_T)
  XT_JSON_VIEW_OPERATIONS_2(XT_TEST_CALL_T)
  using Str = std::string;
  using OutList = std::vector<xt::Text>;
  static Str S(std::string_view ascii) { return Str(ascii); }
  static std::string Out(const xt::Text& text) { return std::string(text.view()); }
};

struct WideForm {
  XT_JSON_VIEW_OPERATIONS_1(XT_TEST_CALL_W)
  XT_JSON_VIEW_OPERATIONS_2(XT_TEST_CALL_W)
  using Str = std::u16string;
  using OutList = std::vector<WideText>;
  static Str S(std::string_view ascii) { return Wide(ascii); }
  // Narrowing is enough for ASCII results; where other characters matter, the tests compare the
  // wide text itself.
  static std::string Out(const WideText& text) { return Narrow(text.view()); }
};

// Load is a void function because ASSERT_TRUE returns from the function it stands in. A failed
// load therefore ends Load but not the test that called it; the test goes on with whatever the
// document then holds.
template <class F>
class JsonViewTest : public test::JsonTest {
 protected:
  // A loaded document (ASCII text) and its compact text.
  void Load(std::string_view text) { ASSERT_TRUE(doc_.Load(text)) << text; }
  // Uses the narrow form under both parameters, so expected trees can be plain string literals.
  // Without a path it writes the whole document.
  std::string Text(std::string_view path = {}) { return std::string(doc_.ToText(path).view()); }
  typename F::Str S(std::string_view ascii) { return F::S(ascii); }
  // Members are destroyed only after TearDown has returned, so without the explicit Close the
  // document's tree would still be allocated when the base class looks for leaks.
  void TearDown() override {
    doc_.Close();  // before the leak check
    test::JsonTest::TearDown();
  }

  JsonDocument doc_;
};

using Forms = ::testing::Types<TextForm, WideForm>;
class FormNames {
 public:
  // GoogleTest calls this with the position of the type in the list and puts the result in the
  // test name, giving JsonViewTest/T and JsonViewTest/W instead of /0 and /1.
  template <class F>
  static std::string GetName(int) {
    return std::is_same_v<F, TextForm> ? "T" : "W";
  }
};
TYPED_TEST_SUITE(JsonViewTest, Forms, FormNames);

// ---------------------------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------------------------
TYPED_TEST(JsonViewTest, TypedReads) {
  using F = TypeParam;
  this->Load(
      "{\"t\":true,\"f\":false,\"i\":-5,\"big\":4294967297,\"r\":-2.9,\"tiny\":0.0000001,\"small\":0.0000002,"
      "\"s\":\"12abc\",\"sp\":\" -42\",\"e\":\"3.5e2\",\"o\":{\"k\":1},\"a\":[1,2,3],\"n\":null,\"huge\":1e300,"
      "\"neg\":-1e300,\"num\":1.50}");
  JsonDocument& d = this->doc_;
  // One row holds what each typed read gives for the same node. The 32-bit read of 4294967297,
  // which is 2^32 + 1, is its low half, 1; INT64_MIN has a low half of 0. Reals are cut toward
  // zero, -2.9 to -2. Strings differ by reader: "3.5e2" is 350 as a real but 3 as an integer, and
  // " -42" is -42 in 64 bits but 0 in 32. A real as small as 0.0000001 counts as false, 0.0000002
  // as true.
  struct Case {
    const char* path;
    JsonType type;
    const char* text;
    bool boolean;
    double real;
    int64_t int64;
    int32_t int32;
    int32_t count;
  } cases[] = {
      {"t", JsonType::Boolean, "true", true, 1.0, 1, 1, 0},
      {"f", JsonType::Boolean, "false", false, 0.0, 0, 0, 0},
      {"i", JsonType::Integer, "-5", true, -5.0, -5, -5, 0},
      {"big", JsonType::Integer, "4294967297", true, 4294967297.0, 4294967297, 1, 0},
      {"r", JsonType::Real, "-2.9", true, -2.9, -2, -2, 0},
      {"tiny", JsonType::Real, "0.0000001", false, 0.0000001, 0, 0, 0},
      {"small", JsonType::Real, "0.0000002", true, 0.0000002, 0, 0, 0},
      {"s", JsonType::String, "12abc", false, 12.0, 12, 12, 0},
      {"sp", JsonType::String, " -42", false, -42.0, -42, 0, 0},
      {"e", JsonType::String, "3.5e2", false, 350.0, 3, 3, 0},
      {"o", JsonType::Object, "", false, 0.0, 0, 0, 1},
      {"a", JsonType::Array, "", false, 0.0, 0, 0, 3},
      {"n", JsonType::Null, "", false, 0.0, 0, 0, 0},
      {"huge", JsonType::Real, "1e300", true, 1e300, INT64_MIN, 0, 0},   // out of range: INT64_MIN
      {"neg", JsonType::Real, "-1e300", true, -1e300, INT64_MIN, 0, 0},
      {"num", JsonType::Real, "1.50", true, 1.5, 1, 1, 0},
      {"missing", JsonType::None, "", false, 0.0, 0, 0, 0},
      {"a[1]", JsonType::Integer, "2", true, 2.0, 2, 2, 0},
      {"o.k", JsonType::Integer, "1", true, 1.0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // Kept in a local so that the same string outlives all the calls of this row.
    auto path = this->S(c.path);
    EXPECT_EQ(F::TypeAt(d, path), c.type) << c.path;
    EXPECT_EQ(F::Out(F::GetTextAt(d, path)), c.text) << c.path;
    EXPECT_EQ(F::GetBoolAt(d, path), c.boolean) << c.path;
    EXPECT_DOUBLE_EQ(F::GetRealAt(d, path), c.real) << c.path;
    EXPECT_EQ(F::GetInt64At(d, path), c.int64) << c.path;
    EXPECT_EQ(F::GetIntAt(d, path), c.int32) << c.path;
    EXPECT_EQ(F::CountAt(d, path), c.count) << c.path;
  }
  EXPECT_EQ(F::TypeAt(d), JsonType::Object);
  // The literal is the number's spelling in the source, trailing zero included; a string node has
  // none and gives empty text.
  EXPECT_EQ(F::Out(F::LiteralAt(d, this->S("num"))), "1.50");
  EXPECT_EQ(F::Out(F::LiteralAt(d, this->S("s"))), "");
  EXPECT_EQ(F::Out(F::KeyAt(d, this->S("o.k"))), "k");
  // Only members of an object have a key, so an array item and the root both give empty text.
  EXPECT_EQ(F::Out(F::KeyAt(d, this->S("a[0]"))), "");
  EXPECT_EQ(F::Out(F::KeyAt(d)), "");
}

TYPED_TEST(JsonViewTest, NaNReadsAsTheSmallestInteger) {
  using F = TypeParam;
  this->Load("{}");
  // The setter creates x in the empty object, so the reads below see a stored NaN, not a missing
  // node.
  ASSERT_TRUE(F::SetRealAt(this->doc_, this->S("x"), std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(F::GetInt64At(this->doc_, this->S("x")), INT64_MIN);
  EXPECT_EQ(F::GetIntAt(this->doc_, this->S("x")), 0);
  EXPECT_EQ(F::Out(F::LiteralAt(this->doc_, this->S("x"))), "nan");
  // JSON has no NaN, so the writer puts null although the node's own literal is "nan".
  EXPECT_EQ(this->Text(), "{\"x\":null}");
}

TYPED_TEST(JsonViewTest, ExistsAt) {
  using F = TypeParam;
  this->Load("{\"a\":[1],\"o\":{\"m\":1},\"e\":[],\"eo\":{}}");
  // The empty path is reported as absent even though the document has a root. An index counts
  // members as well as items, so "o[0]" exists and "eo[0]" does not.
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {{"", false}, {"a", true}, {"a[0]", true}, {"o[0]", true}, {"e[0]", false},
               {"eo[0]", false}, {"o.m", true}, {"o.x", false}, {"x", false}};
  for (const Case& c : cases) EXPECT_EQ(F::ExistsAt(this->doc_, this->S(c.path)), c.exists) << c.path;
}

TYPED_TEST(JsonViewTest, KeysAndChildren) {
  using F = TypeParam;
  this->Load("{\"b\":1,\"a\":2,\"arr\":[],\"s\":\"x\"}");
  // Starting with two entries shows that the list is replaced: appending four keys would leave
  // six.
  typename F::OutList keys(2);
  EXPECT_EQ(F::KeysAt(this->doc_, this->S(""), keys), 4);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(F::Out(keys[0]), "b");
  EXPECT_EQ(F::Out(keys[1]), "a");
  // A node without keys must leave the caller's list as it was, not empty it.
  typename F::OutList untouched(3);
  EXPECT_EQ(F::KeysAt(this->doc_, this->S("s"), untouched), 0);
  EXPECT_EQ(untouched.size(), 3u);

  std::vector<JsonView> children(5);
  EXPECT_EQ(F::ChildrenAt(this->doc_, this->S("arr"), children), 0);  // no children: the list stays
  EXPECT_EQ(children.size(), 5u);
  EXPECT_EQ(F::ChildrenAt(this->doc_, this->S(""), children), 4);
  ASSERT_EQ(children.size(), 4u);
  // With no path a view reads its own node, here the second member, a, which is 2.
  EXPECT_EQ(F::GetInt64At(children[1]), 2);
  // The child view points at the node in the tree itself and not at a copy.
  EXPECT_EQ(children[1].GetRoot(), ItemAt(this->doc_.GetRoot(), 1));

  // Sorting changes the stored order, so the keys fetched next come as a, arr, b, s instead of
  // document order.
  ASSERT_TRUE(F::SortMembersAt(this->doc_));
  EXPECT_EQ(F::KeysAt(this->doc_, this->S(""), keys), 4);
  EXPECT_EQ(F::Out(keys[0]), "a");
  EXPECT_EQ(F::Out(keys[1]), "arr");
  EXPECT_EQ(F::Out(keys[2]), "b");
}

TYPED_TEST(JsonViewTest, ParentAtAndViewsOnTheTree) {
  using F = TypeParam;
  this->Load("{\"o\":{\"k\":1}}");
  JsonView parent = F::ParentAt(this->doc_, this->S("o.k"));
  // Two routes to the same node: up from o.k, and down from the root by key.
  EXPECT_EQ(parent.GetRoot(), F::MemberAt(this->doc_, this->S(""), this->S("o")).GetRoot());
  // The root has no parent and a missing path has no node; both give a view without a root, which
  // callers can test with HasRoot.
  EXPECT_FALSE(F::ParentAt(this->doc_).HasRoot());
  EXPECT_FALSE(F::ParentAt(this->doc_, this->S("missing")).HasRoot());
  {
    JsonView view = F::MemberAt(this->doc_, this->S(""), this->S("o"));
    // The path starts at the view's own node, so "k" here means o.k of the document.
    EXPECT_TRUE(F::SetInt64At(view, this->S("k"), 7));
    EXPECT_EQ(view.IsLockReady(), 0);  // a returned view's lock starts not ready, and works anyway
  }
  EXPECT_EQ(this->Text(), "{\"o\":{\"k\":7}}");  // destroying the view left the tree alone
  EXPECT_FALSE(F::MemberAt(this->doc_, this->S("o"), this->S("zz")).HasRoot());
  // o.k is a number and has no members, so the search ends in an empty view rather than turning
  // the number into an object.
  EXPECT_FALSE(F::MemberAt(this->doc_, this->S("o.k"), this->S("zz")).HasRoot());
  EXPECT_EQ(F::GetInt64At(F::ChildAt(this->doc_, this->S("o"), 0)), 7);
  EXPECT_FALSE(F::ChildAt(this->doc_, this->S("o"), 1).HasRoot());
  EXPECT_EQ(this->Text(), "{\"o\":{\"k\":7}}");  // finding never creates
}

// ---------------------------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------------------------
TYPED_TEST(JsonViewTest, Setters) {
  using F = TypeParam;
  // The lambdas capture nothing, so they convert to a plain function pointer. Each makes its own
  // result check, which lets setters with different return types and the unchecked ClearAt share
  // one table.
  struct Case {
    const char* before;
    void (*write)(JsonView& view);
    const char* after;
  } cases[] = {
      {"[1,2]", [](JsonView& v) { EXPECT_TRUE(F::SetTextAt(v, F::S("a"), F::S("x"))); }, "{\"a\":\"x\"}"},
      {"{\"a\":\"s\"}", [](JsonView& v) { EXPECT_TRUE(F::SetTextAt(v, F::S("a.b"), F::S("y"))); },
       "{\"a\":{\"b\":\"y\"}}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::SetIntAt(v, F::S("i"), -1)); }, "{\"i\":-1}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::SetInt64At(v, F::S("i"), INT64_MIN)); }, "{\"i\":-9223372036854775808}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::SetRealAt(v, F::S("r"), 0.1)); }, "{\"r\":0.1}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::SetRealAt(v, F::S("r"), 1e20)); }, "{\"r\":1e+20}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::SetBoolAt(v, F::S("b"), true)); }, "{\"b\":true}"},
      {"{\"n\":5}", [](JsonView& v) { EXPECT_TRUE(F::SetNullAt(v, F::S("n"))); }, "{\"n\":null}"},
      {"{\"a\":[1,2]}", [](JsonView& v) { F::ClearAt(v, F::S("a")); }, "{\"a\":[]}"},
      {"{\"a\":\"t\"}", [](JsonView& v) { F::ClearAt(v, F::S("a")); }, "{\"a\":\"\"}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::MakeObjectAt(v, F::S("o"), 0)); }, "{\"o\":{}}"},
      {"{\"a\":1}", [](JsonView& v) { EXPECT_TRUE(F::MakeArrayAt(v, F::S("a"))); }, "{\"a\":[]}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::MakePathAt(v, F::S("a[2]")).HasRoot()); }, "{\"a\":[null,null,null]}"},
      {"{}", [](JsonView& v) { EXPECT_TRUE(F::ParseIntoAt(v, F::S("a.b"), F::S("[1,{\"c\":2}]"))); },
       "{\"a\":{\"b\":[1,{\"c\":2}]}}"},
      {"{\"a\":1}", [](JsonView& v) { EXPECT_FALSE(F::ParseIntoAt(v, F::S("a"), F::S("[1"))); }, "{\"a\":[]}"},
      {"{\"x\":1}", [](JsonView& v) { EXPECT_TRUE(F::SetTextAt(v, F::S(""), F::S("root"))); }, "\"root\""},
  };
  for (const Case& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Load(c.before));
    c.write(document);
    // Setters replace whatever stands in the way: writing a.b turns the string a into an object,
    // and writing a turns the root array [1,2] into one. ParseIntoAt is not undone on failure:
    // after the broken text "[1" the old 1 is gone and a holds an empty array.
    EXPECT_EQ(std::string(document.ToText().view()), c.after) << c.before << " -> " << c.after;
  }
}

TYPED_TEST(JsonViewTest, CapacityBeyondTheAddressSpaceFailsAndChangesNothing) {
  using F = TypeParam;
  // 2^30 items take 4 GiB and 8 bytes, more than a 32-bit build addresses. The size must be refused, not wrapped to
  // a block of 8 bytes that the appends after it run past, into whatever lies next (the neighbouring document here).
  if (sizeof(void*) > 4) GTEST_SKIP() << "the list's size fits a 64-bit size_t: it would be allocated (8 GiB)";
  JsonDocument neighbour;
  ASSERT_TRUE(neighbour.Load("{\"n\":[1,2,3],\"s\":\"next door\"}"));
  this->Load("{\"x\":\"kept\"}");
  EXPECT_FALSE(F::MakeArrayAt(this->doc_, F::S("x"), 1 << 30));
  // The refusal must come before x is changed into an array, so the old string is still there.
  EXPECT_EQ(this->Text(), "{\"x\":\"kept\"}");
  // The first append turns the string into an array. A hundred 4-byte pointers need 400 bytes, so
  // a list that wrongly believed in its huge capacity would soon write past a small block.
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(F::AppendNewAt(this->doc_, F::S("x"), JsonType::Integer).HasRoot());
  EXPECT_EQ(F::CountAt(this->doc_, F::S("x")), 100);
  // Shows that the appends did not reach into another document's memory.
  EXPECT_EQ(std::string(neighbour.ToText().view()), "{\"n\":[1,2,3],\"s\":\"next door\"}");
}

TYPED_TEST(JsonViewTest, SetterReadBacks) {
  using F = TypeParam;
  this->Load("{}");
  JsonDocument& d = this->doc_;
  ASSERT_TRUE(F::SetIntAt(d, this->S("i"), -1));
  // The sign must survive the widening from 32 to 64 bits; a zero-extended -1 would read as
  // 4294967295.
  EXPECT_EQ(F::GetInt64At(d, this->S("i")), -1);
  EXPECT_EQ(F::Out(F::LiteralAt(d, this->S("i"))), "-1");
  ASSERT_TRUE(F::SetBoolAt(d, this->S("b"), false));
  EXPECT_EQ(F::TypeAt(d, this->S("b")), JsonType::Boolean);
  EXPECT_EQ(F::Out(F::GetTextAt(d, this->S("b"))), "false");
  ASSERT_TRUE(F::SetTextAt(d, this->S("s"), this->S("t")));
  // Clearing empties the value but keeps the type, so the node stays a string and does not become
  // null.
  F::ClearAt(d, this->S("s"));
  EXPECT_EQ(F::TypeAt(d, this->S("s")), JsonType::String);
  EXPECT_EQ(F::Out(F::GetTextAt(d, this->S("s"))), "");
  ASSERT_TRUE(F::MakeObjectAt(d, this->S("many"), 0));
  // Every call looks up many again and adds one member, so the object has to grow step by step;
  // k33 is then read from the middle to check lookup after that growth.
  for (int k = 0; k < 50; ++k) ASSERT_TRUE(F::SetIntAt(d, this->S("many.k" + std::to_string(k)), k));
  EXPECT_EQ(F::CountAt(d, this->S("many")), 50);
  EXPECT_EQ(F::GetIntAt(d, this->S("many.k33")), 33);
}

TYPED_TEST(JsonViewTest, CreateNode) {
  this->Load("{}");
  // The cast makes a value that is no valid node type, which has to be refused with null.
  EXPECT_EQ(this->doc_.CreateNode(static_cast<JsonType>(7)), nullptr);
  JsonNode* real = this->doc_.CreateNode(JsonType::Real);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(NodeType(real), JsonType::Real);
  EXPECT_EQ(real->value.real, 0.0);
  EXPECT_EQ(NumberText(real), "0");
  EXPECT_EQ(NodeParent(real), nullptr);
  // The node was never attached to a tree, so closing the document would not release it and the
  // test frees it itself.
  JsonView::FreeDetachedNode(real);
  JsonDocument empty;
  // A document that has not been loaded cannot create nodes.
  EXPECT_EQ(empty.CreateNode(JsonType::Null), nullptr);
}

TYPED_TEST(JsonViewTest, AssignAtCopiesIndependently) {
  using F = TypeParam;
  this->Load("{\"t\":1}");
  JsonDocument source;
  ASSERT_TRUE(source.Load("[{\"a\":1.50},{\"b\":[true]}]"));
  EXPECT_TRUE(F::AssignAt(this->doc_, this->S("t"), source));
  // Changing the source after the copy must not reach the target, which still shows 1.5 and not 9.
  // The copy also drops the spelling 1.50 of the source number.
  ASSERT_TRUE(source.SetInt64At("[0].a", 9));
  EXPECT_EQ(this->Text(), "{\"t\":[{\"a\":1.5},{\"b\":[true]}]}");
  JsonDocument rootless;
  EXPECT_FALSE(F::AssignAt(this->doc_, this->S("t"), rootless));
  // Onto its own child and its own root: the copy is taken before the target is cleared.
  EXPECT_TRUE(F::AssignAt(this->doc_, this->S("t[1]"), F::MakePathAt(this->doc_, this->S("t"))));
  // The second item holds t as it was before the call, [{"a":1.5},{"b":[true]}]. Linking the live
  // node instead of a copy would have made the array contain itself.
  EXPECT_EQ(this->Text(), "{\"t\":[{\"a\":1.5},[{\"a\":1.5},{\"b\":[true]}]]}");
  // The source lies inside the root being replaced, so it would be destroyed by the clearing if it
  // had not been copied first.
  EXPECT_TRUE(F::AssignAt(this->doc_, this->S(""), F::MakePathAt(this->doc_, this->S("t[0]"))));
  EXPECT_EQ(this->Text(), "{\"a\":1.5}");
}

TYPED_TEST(JsonViewTest, FailedValueCopyMakesTheSetterFail) {
  using F = TypeParam;
  this->Load("{\"s\":\"old\"}");
  // Moves the failure one allocation further on each pass, so every allocation of the setter gets
  // its turn to fail. The loop has no fixed bound: it ends with the first pass that finishes
  // before the armed failure is reached, and that pass must succeed.
  for (int64_t failAt = 1;; ++failAt) {
    platform::ArmAllocationFailure(failAt);
    bool ok = F::SetTextAt(this->doc_, this->S("s"), this->S("a longer replacement text"));
    bool fired = platform::AllocationFailureFired();
    // Disarm before the checks, because writing the document as text allocates too and could
    // otherwise meet the armed failure.
    platform::DisarmAllocationFailure();
    if (!fired) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << failAt;
    // A failed setter must keep the old value, so the new text has to be obtained before the old
    // one is given up. This also leaves the same starting state for the next pass.
    EXPECT_EQ(this->Text(), "{\"s\":\"old\"}") << failAt;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Members and items
// ---------------------------------------------------------------------------------------------------------------------
TYPED_TEST(JsonViewTest, AddingAndInsertingMembers) {
  using F = TypeParam;
  this->Load("{\"a\":1,\"b\":2}");
  JsonDocument& d = this->doc_;
  // Adding a key that exists gives it a fresh value of the new type in its old place; no second a
  // appears.
  EXPECT_TRUE(F::AddMemberAt(d, this->S(""), this->S("a"), JsonType::String).HasRoot());
  EXPECT_EQ(this->Text(), "{\"a\":\"\",\"b\":2}");
  EXPECT_TRUE(F::InsertMemberAt(d, this->S(""), 0, this->S("z"), JsonType::Array).HasRoot());
  EXPECT_EQ(this->Text(), "{\"z\":[],\"a\":\"\",\"b\":2}");
  // With three members the positions 0 to 3 are valid, 3 being the end. Both 4 and -1 are refused
  // without a change.
  EXPECT_FALSE(F::InsertMemberAt(d, this->S(""), 4, this->S("q")).HasRoot());
  EXPECT_FALSE(F::InsertMemberAt(d, this->S(""), -1, this->S("q")).HasRoot());
  EXPECT_EQ(this->Text(), "{\"z\":[],\"a\":\"\",\"b\":2}");
  // The same call with a new key would fail at position 9; for an existing key the position plays
  // no part.
  EXPECT_TRUE(F::InsertMemberAt(d, this->S(""), 9, this->S("b"), JsonType::Boolean).HasRoot());  // in place
  EXPECT_EQ(this->Text(), "{\"z\":[],\"a\":\"\",\"b\":false}");
  EXPECT_FALSE(F::AddMemberAt(d, this->S(""), this->S("bad"), static_cast<JsonType>(9)).HasRoot());
  JsonView created = F::AddMemberAt(d, this->S("new.path"), this->S("k"), JsonType::Object);
  // The returned view stands on the new member k, so x is written inside it. The missing objects
  // new and path were made on the way.
  EXPECT_TRUE(F::SetIntAt(created, this->S("x"), 1));
  EXPECT_EQ(this->Text("new"), "{\"path\":{\"k\":{\"x\":1}}}");
}

TYPED_TEST(JsonViewTest, AppendingAndInsertingItems) {
  using F = TypeParam;
  this->Load("{\"l\":[1,2]}");
  JsonDocument& d = this->doc_;
  // A new integer starts as 0, which is what appears in front of the list.
  EXPECT_TRUE(F::InsertNewAt(d, this->S("l"), 0, JsonType::Integer).HasRoot());
  EXPECT_EQ(this->Text(), "{\"l\":[0,1,2]}");
  JsonDocument two;
  ASSERT_TRUE(two.Load("[1,2]"));
  // Two items allow the positions 0 to 2. Inserting never pads with nulls, unlike copying to an
  // index past the end.
  EXPECT_FALSE(F::InsertNewAt(two, this->S(""), 3).HasRoot());
  EXPECT_EQ(std::string(two.ToText().view()), "[1,2]");
  EXPECT_TRUE(F::AppendNewAt(d, this->S("l"), JsonType::Object).HasRoot());
  // A missing path becomes an array, and an item added without a type is null.
  EXPECT_TRUE(F::AppendNewAt(d, this->S("fresh")).HasRoot());
  EXPECT_EQ(this->Text(), "{\"l\":[0,1,2,{}],\"fresh\":[null]}");
}

TYPED_TEST(JsonViewTest, CopyingIntoTheTree) {
  using F = TypeParam;
  JsonDocument source;
  ASSERT_TRUE(source.Load("{\"v\":1.50}"));
  JsonDocument rootless;
  // SetItemCopyAt overwrites an existing index and pads up to a later one: index 5 on three items
  // puts null at 3 and 4 first. A target that is not an array is replaced by one. The last row
  // fails without a usable source, yet the path a has already been created as null.
  struct Case {
    const char* before;
    bool (*copy)(JsonView& target, JsonView& source);
    bool result;
    const char* after;
  } cases[] = {
      {"{\"a\":[1,2,3]}", [](JsonView& t, JsonView& s) { return F::SetItemCopyAt(t, F::S("a"), 1, s); }, true,
       "{\"a\":[1,{\"v\":1.5},3]}"},
      {"{\"a\":[1,2,3]}", [](JsonView& t, JsonView& s) { return F::SetItemCopyAt(t, F::S("a"), 5, s); }, true,
       "{\"a\":[1,2,3,null,null,{\"v\":1.5}]}"},
      {"{\"a\":[1,2,3]}", [](JsonView& t, JsonView& s) { return F::SetItemCopyAt(t, F::S("a"), -1, s); }, false,
       "{\"a\":[1,2,3]}"},
      {"{\"a\":5}", [](JsonView& t, JsonView& s) { return F::SetItemCopyAt(t, F::S("a"), 0, s); }, true,
       "{\"a\":[{\"v\":1.5}]}"},
      {"{}", [](JsonView& t, JsonView& s) { return F::SetMemberCopyAt(t, F::S("m"), F::S("k"), s); }, true,
       "{\"m\":{\"k\":{\"v\":1.5}}}"},
      {"{}", [](JsonView& t, JsonView& s) { return F::PutMemberCopyAt(t, F::S(""), F::S("k"), s); }, true,
       "{\"k\":{\"v\":1.5}}"},
      {"{\"l\":[]}", [](JsonView& t, JsonView& s) { return F::AppendCopyAt(t, F::S("l"), s); }, true,
       "{\"l\":[{\"v\":1.5}]}"},
      // A path that cannot be created: SetMemberCopyAt and AppendCopyAt report true, PutMemberCopyAt false.
      {"{}", [](JsonView& t, JsonView& s) { return F::SetMemberCopyAt(t, F::S("a[99999999999]"), F::S("k"), s); },
       true, "{}"},
      {"{}", [](JsonView& t, JsonView& s) { return F::AppendCopyAt(t, F::S("a[99999999999]"), s); }, true, "{}"},
      {"{}", [](JsonView& t, JsonView& s) { return F::PutMemberCopyAt(t, F::S("a[99999999999]"), F::S("k"), s); },
       false, "{}"},
      {"{}", [](JsonView& t, JsonView&) { return F::SetItemCopyAt(t, F::S("a"), 99999999, JsonView()); }, false,
       "{\"a\":null}"},
  };
  for (const Case& c : cases) {
    JsonDocument target;
    ASSERT_TRUE(target.Load(c.before));
    // One source serves all the rows, so a copy that changed the source or took over its nodes
    // would spoil the rows after it.
    EXPECT_EQ(c.copy(target, source), c.result) << c.before << " -> " << c.after;
    EXPECT_EQ(std::string(target.ToText().view()), c.after) << c.before;
  }
  JsonDocument target;
  ASSERT_TRUE(target.Load());
  // An empty source is reported as failure by all three, including the two that report true for a
  // path that cannot be created.
  EXPECT_FALSE(F::SetMemberCopyAt(target, this->S(""), this->S("k"), rootless));
  EXPECT_FALSE(F::AppendCopyAt(target, this->S(""), rootless));
  EXPECT_FALSE(F::PutMemberCopyAt(target, this->S(""), this->S("k"), rootless));
}

TYPED_TEST(JsonViewTest, SourcesInsideTheTarget) {
  using F = TypeParam;
  // The copy is taken whole before the target path is resolved or cleared.
  this->Load("{\"a\":[{\"k\":1}]}");
  JsonView first = F::ChildAt(this->doc_, this->S("a"), 0);
  // Resolving a.x turns the array a into an object and so destroys the very node that first points
  // at. Only the copy taken beforehand still holds {"k":1}; first must not be used after this.
  EXPECT_TRUE(F::SetMemberCopyAt(this->doc_, this->S("a.x"), this->S("y"), first));
  EXPECT_EQ(this->Text(), "{\"a\":{\"x\":{\"y\":{\"k\":1}}}}");

  this->Load("{\"b\":1}");
  // The copy was taken before x was added, so it holds only b and the tree does not nest without
  // end.
  EXPECT_TRUE(F::SetMemberCopyAt(this->doc_, this->S(""), this->S("x"), this->doc_));
  EXPECT_EQ(this->Text(), "{\"b\":1,\"x\":{\"b\":1}}");

  this->Load("{\"a\":[1,2]}");
  JsonView a = F::MakePathAt(this->doc_, this->S("a"));
  // Source and target are the same array. Each call appends the items present when it began, so
  // the two calls double the length from 2 to 4 and then to 8; reading the growing list would
  // never reach its end.
  EXPECT_TRUE(TextForm::AppendItemsAt(this->doc_, "a", a));
  EXPECT_TRUE(WideForm::AppendItemsAt(this->doc_, u"a", a));
  EXPECT_EQ(this->Text(), "{\"a\":[1,2,1,2,1,2,1,2]}");

  this->Load("{\"o\":{\"p\":{\"q\":1}}}");
  JsonView o = F::MakePathAt(this->doc_, this->S("o"));
  // The target lies inside the source. The members of o as they were, that is p with q = 1, go
  // into o.p, which therefore gains one inner p and no deeper ones.
  EXPECT_TRUE(F::MergeMembersAt(this->doc_, this->S("o.p"), o));
  EXPECT_EQ(this->Text(), "{\"o\":{\"p\":{\"q\":1,\"p\":{\"q\":1}}}}");
}

TYPED_TEST(JsonViewTest, Removing) {
  using F = TypeParam;
  this->Load("{\"l\":[1,2,3],\"m\":{\"a\":1,\"b\":2}}");
  JsonDocument& d = this->doc_;
  EXPECT_TRUE(F::RemoveItemAt(d, this->S("l"), 0));
  // Removing the first item has moved the others down, so only the indexes 0 and 1 are left and 2
  // is now out of range.
  EXPECT_FALSE(F::RemoveItemAt(d, this->S("l"), 2));
  EXPECT_FALSE(F::RemoveItemAt(d, this->S("l"), -1));
  EXPECT_TRUE(F::RemoveMemberAt(d, this->S("m"), this->S("a")));
  // The same key a second time finds nothing, which is reported as false.
  EXPECT_FALSE(F::RemoveMemberAt(d, this->S("m"), this->S("a")));
  EXPECT_EQ(this->Text(), "{\"l\":[2,3],\"m\":{\"b\":2}}");
  EXPECT_FALSE(F::RemoveMemberAt(d, this->S("x.y"), this->S("k")));  // the path is made all the same
  EXPECT_EQ(this->Text(), "{\"l\":[2,3],\"m\":{\"b\":2},\"x\":{\"y\":null}}");
}

TYPED_TEST(JsonViewTest, CloneOwnsItsCopy) {
  using F = TypeParam;
  this->Load("{\"a\":{\"b\":[1,2]}}");
  {
    JsonView clone = F::CloneAt(this->doc_, this->S("a"));
    ASSERT_TRUE(clone.HasRoot());
    // A clone is a tree of its own, so its top node has no parent even though the original sits
    // inside the document.
    EXPECT_EQ(NodeParent(clone.GetRoot()), nullptr);
    EXPECT_TRUE(F::SetIntAt(clone, this->S("b[0]"), 9));
    EXPECT_EQ(std::string(clone.ToText().view()), "{\"b\":[9,2]}");
    JsonView moved = std::move(clone);  // ownership moves with the view
    EXPECT_TRUE(moved.HasRoot());
    // Locals are destroyed in reverse order, so this sharing copy goes before moved, which owns
    // the nodes. A copy kept longer than the owner would point at freed nodes.
    JsonView copied = moved;  // a copy shares the clone while the owner lives
    EXPECT_EQ(copied.GetRoot(), moved.GetRoot());
  }  // freed here: the test's leak check sees no block left
  EXPECT_EQ(this->Text(), "{\"a\":{\"b\":[1,2]}}");
  JsonView made = F::CloneAt(this->doc_, this->S("new"));  // the path is created
  // The missing path was created as null first, and the clone is a copy of that new node.
  EXPECT_EQ(NodeType(made.GetRoot()), JsonType::Null);
  EXPECT_EQ(this->Text(), "{\"a\":{\"b\":[1,2]},\"new\":null}");
}

// Gives -1, 0 or 1 times userValue, so 1 sorts upward and -1 downward: for 3 and 1 with -1 the
// result is -1, which puts 3 first. The values are compared and not subtracted, since a difference
// of two 64-bit integers can overflow or lose its sign in the 32-bit result. Both nodes must be
// integers, because the stored value is read without a look at the type.
int32_t ByInteger(const JsonNode* first, const JsonNode* second, int32_t userValue) {
  int64_t a = first->value.integer;
  int64_t b = second->value.integer;
  return userValue * ((a > b) - (a < b));
}

TYPED_TEST(JsonViewTest, Sorting) {
  using F = TypeParam;
  this->Load("{\"m\":{\"b\":1,\"c\":2,\"a\":3},\"l\":[3,1,2],\"s\":\"x\"}");
  JsonDocument& d = this->doc_;
  // The last argument asks for descending keys; left out, the order is ascending.
  EXPECT_TRUE(F::SortMembersAt(d, this->S("m"), true));
  EXPECT_EQ(this->Text("m"), "{\"c\":2,\"b\":1,\"a\":3}");
  EXPECT_TRUE(F::SortMembersAt(d, this->S("m")));
  EXPECT_EQ(this->Text("m"), "{\"a\":3,\"b\":1,\"c\":2}");
  // An array has no keys to sort by, so this is refused and leaves the list for the sort by value
  // below.
  EXPECT_FALSE(F::SortMembersAt(d, this->S("l")));
  F::SortAt(d, this->S("l"), ByInteger, 1);
  EXPECT_EQ(this->Text("l"), "[1,2,3]");
  F::SortAt(d, this->S("l"), ByInteger, -1);
  EXPECT_EQ(this->Text("l"), "[3,2,1]");
  // A string has no children, so there is nothing to compare and the call just has to return.
  F::SortAt(d, this->S("s"), ByInteger);
  F::SortAt(d, this->S("m"), ByInteger, 1);  // members by value: b(1), c(2), a(3)
  EXPECT_EQ(this->Text("m"), "{\"b\":1,\"c\":2,\"a\":3}");
  EXPECT_EQ(F::GetIntAt(d, this->S("m.a")), 3);  // key lookup does not depend on the order
}

TYPED_TEST(JsonViewTest, MergingViews) {
  using F = TypeParam;
  JsonDocument object;
  ASSERT_TRUE(object.Load("{\"x\":1,\"s\":\"v\"}"));
  JsonDocument array;
  ASSERT_TRUE(array.Load("[1,2]"));
  JsonDocument emptyArray;
  ASSERT_TRUE(emptyArray.Load("[]"));
  // Merging overwrites x in its place, keeps y and adds s at the end. A source of the wrong kind
  // is refused before the target is touched, so the 1 under t survives. An empty array still
  // counts as a source: it turns the 5 into [].
  struct Case {
    const char* before;
    bool (*merge)(JsonView& target, JsonView& object, JsonView& array, JsonView& emptyArray);
    bool result;
    const char* after;
  } cases[] = {
      {"{\"t\":\"str\"}", [](JsonView& t, JsonView& o, JsonView&, JsonView&) { return F::MergeMembersAt(t, F::S("t"), o); },
       true, "{\"t\":{\"x\":1,\"s\":\"v\"}}"},
      {"{\"t\":{\"x\":0,\"y\":2}}",
       [](JsonView& t, JsonView& o, JsonView&, JsonView&) { return F::MergeMembersAt(t, F::S("t"), o); }, true,
       "{\"t\":{\"x\":1,\"y\":2,\"s\":\"v\"}}"},
      {"{\"t\":1}", [](JsonView& t, JsonView&, JsonView& a, JsonView&) { return F::MergeMembersAt(t, F::S("t"), a); },
       false, "{\"t\":1}"},
      {"{\"t\":[0]}", [](JsonView& t, JsonView&, JsonView& a, JsonView&) { return F::AppendItemsAt(t, F::S("t"), a); },
       true, "{\"t\":[0,1,2]}"},
      {"{\"t\":[0]}", [](JsonView& t, JsonView& o, JsonView&, JsonView&) { return F::AppendItemsAt(t, F::S("t"), o); },
       false, "{\"t\":[0]}"},
      {"{\"t\":5}", [](JsonView& t, JsonView&, JsonView&, JsonView& e) { return F::AppendItemsAt(t, F::S("t"), e); },
       true, "{\"t\":[]}"},
  };
  for (const Case& c : cases) {
    JsonDocument target;
    ASSERT_TRUE(target.Load(c.before));
    // Sources are shared by all the rows and have to come out of every merge unchanged.
    EXPECT_EQ(c.merge(target, object, array, emptyArray), c.result) << c.before;
    EXPECT_EQ(std::string(target.ToText().view()), c.after) << c.before;
  }
}

TYPED_TEST(JsonViewTest, MergeText) {
  using F = TypeParam;
  // Where both sides have an object under the same key the merge goes down into it: a keeps y and
  // gains x, but only with addMissing. Without it a missing key is not added and the result is
  // false. A null target takes any of the values tried here, whereas a number given straight to a
  // number or to an object is refused; inside an object, a matching member's value is replaced.
  struct Case {
    const char* before;
    const char* path;
    const char* text;
    bool addMissing;
    bool result;
    const char* after;
  } cases[] = {
      {"{\"a\":{\"y\":1}}", "", "{\"a\":{\"x\":2}}", true, true, "{\"a\":{\"y\":1,\"x\":2}}"},
      {"{\"a\":{\"y\":1}}", "", "{\"a\":{\"x\":2}}", false, false, "{\"a\":{\"y\":1}}"},
      {"{\"o\":{\"k\":1}}", "o", "{}", false, false, "{\"o\":{\"k\":1}}"},
      {"{\"n\":null}", "n", "{}", false, true, "{\"n\":{}}"},
      {"{\"n\":null}", "n", "1.50", false, true, "{\"n\":1.50}"},                 // placed as parsed
      {"{\"a\":{\"v\":0}}", "", "{\"a\":{\"v\":1.50}}", false, true, "{\"a\":{\"v\":1.5}}"},  // copied: 1.5
      {"[1,2]", "[0]", "5", false, false, "[1,2]"},
      {"{\"k\":1}", "", "7", false, false, "{\"k\":1}"},
      {"{\"k\":1}", "", "{\"k\":", false, false, "{\"k\":1}"},
      {"{\"a\":{\"b\":{\"c\":1}}}", "", "{\"a\":{\"b\":{\"c\":[2],\"d\":3}}}", true, true,
       "{\"a\":{\"b\":{\"c\":[2],\"d\":3}}}"},
  };
  for (const Case& c : cases) {
    JsonDocument target;
    ASSERT_TRUE(target.Load(c.before));
    EXPECT_EQ(F::MergeTextAt(target, F::S(c.path), F::S(c.text), 1, c.addMissing), c.result) << c.before << c.text;
    // Every row that returns false leaves the target as it was, including the one whose text ends
    // in the middle of an object.
    EXPECT_EQ(std::string(target.ToText().view()), c.after) << c.before << " + " << c.text;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Documents, locks and text
// ---------------------------------------------------------------------------------------------------------------------
TYPED_TEST(JsonViewTest, LockFlagAndRoot) {
  JsonDocument& d = this->doc_;
  EXPECT_EQ(d.IsLockReady(), 0);
  JsonLockRecord first = d.InitLock();
  EXPECT_EQ(first.ready, 1);
  JsonLockRecord again = d.InitLock();
  // A second InitLock must keep the existing lock; replacing it would strand whoever holds the
  // first one.
  EXPECT_EQ(again.lock, first.lock);
  d.DeleteLock();
  EXPECT_EQ(d.IsLockReady(), 0);
  EXPECT_TRUE(d.SetTextAt("a", "still works") == false);  // no root yet: the not-found result, and a return
  this->Load("{\"a\":1}");
  JsonView copy = d;
  // Copying a view copies the pointer to the tree, so both views work on the same nodes, while the
  // lock is not shared.
  EXPECT_EQ(copy.GetRoot(), d.GetRoot());
  EXPECT_EQ(copy.IsLockReady(), 1);
  EXPECT_NE(copy.GetLockRecord().lock, d.GetLockRecord().lock);  // a fresh lock of its own
  // SetRoot only exchanges the pointer, so the caller has to keep the old root or lose the one way
  // to reach that tree.
  JsonNode* old = d.GetRoot();
  JsonDocument other;
  ASSERT_TRUE(other.Load("[7]"));
  d.SetRoot(other.GetRoot());  // the old tree is not freed
  EXPECT_EQ(this->Text(), "[7]");
  // Until here both documents hold the same root. The old one must be put back before they are
  // closed, or they would both release one tree and leave the other allocated.
  d.SetRoot(old);
  EXPECT_EQ(this->Text(), "{\"a\":1}");
}

TYPED_TEST(JsonViewTest, TextOutsideTheCodePage) {
  using F = TypeParam;
  ASSERT_TRUE(this->doc_.LoadW(u"{\"s\":\"\u0e01\u4e2d\"}"));
  if constexpr (std::is_same_v<F, TextForm>) {
    // Code page 936 has no Thai letter U+0E01, so the narrow form gives "?" for it while the
    // Chinese character beside it is kept.
    EXPECT_EQ(F::Out(F::GetTextAt(this->doc_, this->S("s"))), "?" + test::Gbk(u"\u4e2d"));
  } else {
    // The tree itself stores UTF-16, so the wide form returns both characters; the loss belongs to
    // the conversion and not to the load.
    EXPECT_EQ(this->doc_.GetTextAtW(u"s"), u"\u0e01\u4e2d");
  }
}

// Needs no type parameter, since it writes through one form and reads through the other to show
// that both work on one tree.
TEST(JsonDocumentText, ChineseThroughBothForms) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(test::Gbk(u"{\"名字\":\"星糖\",\"列表\":[\"中文\"]}")));
  EXPECT_EQ(document.GetTextAtW(u"名字"), u"星糖");
  EXPECT_EQ(document.GetTextAt(test::Gbk(u"列表[0]")), test::Gbk(u"中文"));
  // Written as UTF-16 and read back below as code page text; both parts of the path are created on
  // the way.
  EXPECT_TRUE(document.SetTextAtW(u"新.键", u"值"));
  EXPECT_EQ(document.GetTextAt(test::Gbk(u"新.键")), test::Gbk(u"值"));
  EXPECT_EQ(document.ToTextW(), u"{\"名字\":\"星糖\",\"列表\":[\"中文\"],\"新\":{\"键\":\"值\"}}");
  EXPECT_EQ(document.ToText(), test::Gbk(u"{\"名字\":\"星糖\",\"列表\":[\"中文\"],\"新\":{\"键\":\"值\"}}"));
  // Two bytes for each UTF-16 unit and one further unit at the end, which is there even for empty
  // text.
  EXPECT_EQ(document.ToTextW().ToBytes().size(), document.ToTextW().size() * 2 + 2);
  EXPECT_EQ(WideText().ToBytes().size(), 2u);
}

}  // namespace
}  // namespace xt::json
