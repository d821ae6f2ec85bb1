/*
 * Exercises the registration layer straight from C++, without running script text: identifier
 * lists, modules, classes, object wrappers and the conversion of server values. Names are
 * registered, then looked up, assigned or removed, and the outcome is compared as a value, a found
 * flag or an error text. Each test builds its own lists or environment, so no state passes between
 * tests. Much of what is checked concerns which scope answers a name, what survives a failed
 * registration, and who keeps an object or environment alive.
 */
#include "ScriptHost.h"

#include "core/NError.h"

#include "platform/FormatSettings.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using plat::Variant;

// Puts the class in front of the message so that a test pins both. Only plat::Exception is caught;
// anything else reaches the test framework. A call that does not raise yields "(no error)", which
// then fails the comparison.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const plat::Exception& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("(no error)");
}

// The flag starts as false and is copied out after the lookup, so a caller that sets its own bool
// to true beforehand can tell that a false came from here.
Variant get(IVarList& list, const QString& name, bool* found = nullptr, TVarParams params = {}) {
    bool f = false;
    Variant v = list.GetVariable(name, params, f);
    if (found)
        *found = f;
    return v;
}

TEST(IdentList, NamesIgnoreLetterCaseAndKindsAreKept) {
    const auto env = CreateEnvirons();
    const IIdentListPtr list = CreateIdentList(nullptr, env);
    list->AddIdent("IsNull", 1, ikVar, {});
    list->AddIdent("Pi", 3.14, ikConst, {});
    // The operation gets its arguments as a list and reads the first without a check, so it has to
    // be called with at least one; 21 gives 42 below.
    list->AddIdent("Twice", {}, ikOper, [](IEnvirons*, TVarParams p) { return p[0] * Variant(2); });
    for (const char* name : {"IsNull", "ISNULL", "isnull", "iSnUlL"})
        EXPECT_EQ(get(*list, name), Variant(1)) << name;
    EXPECT_EQ(list->GetIdentKind("pi"), ikConst);
    EXPECT_EQ(list->GetIdentKind("TWICE"), ikOper);
    // Asking for the kind of an unknown name raises, whereas reading its value gives an empty
    // Variant and a false flag.
    EXPECT_EQ(errorOf([&] { list->GetIdentKind("Nope"); }), "ENucore: Undeclared identifier: 'Nope'");
    const Variant args[] = {21};
    EXPECT_EQ(get(*list, "twice", nullptr, args), Variant(42));

    // The duplicate check ignores letter case, and the message shows the spelling of the rejected
    // call, not of the entry already there.
    EXPECT_EQ(errorOf([&] { list->AddIdent("ISNULL", 2, ikVar, {}); }),
              "ENucore: 'ISNULL' is a duplicate identifier");
    EXPECT_TRUE(list->SetVariable("isNull", {}, 7));
    EXPECT_EQ(get(*list, "IsNull"), Variant(7));
    EXPECT_EQ(errorOf([&] { list->SetVariable("Pi", {}, 3); }), "ENucore: 'Pi' is not a variable");
    EXPECT_EQ(errorOf([&] { list->SetVariable("Twice", {}, 3); }), "ENucore: 'Twice' is not a variable");
    // Assignment has three outcomes: true when stored, an exception when the name exists but is no
    // variable, and false when the name is unknown, which lets a caller try elsewhere.
    EXPECT_FALSE(list->SetVariable("Other", {}, 3));

    bool found = true;
    EXPECT_EQ(get(*list, "Other", &found), Variant());
    EXPECT_FALSE(found);
}

TEST(IdentList, NamesInOrderRemovalAndRenaming) {
    const IIdentListPtr list = CreateIdentList(nullptr, nullptr);
    const TIdent idents[] = {Variable("b"), Variable("c", 3), Constant("a", 1)};
    list->AddIdents(idents);
    ASSERT_EQ(list->GetCount(), 3);
    // Entries come back sorted by name and in upper case, not in the order b, c, a in which they
    // were added.
    EXPECT_EQ(list->GetName(0), "A");
    EXPECT_EQ(list->GetName(1), "B");
    EXPECT_EQ(list->GetName(2), "C");
    // A name that is not in the list is passed over without an error. Removing B moves C from
    // position 2 to 1, so positions must not be kept across a removal.
    const QString gone[] = {"B", "nope"};
    list->RemoveIdents(gone);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetName(1), "C");
    // A name filed exactly as given, while lookups compare upper-case names.
    list->SetName(1, "zed");
    EXPECT_EQ(list->GetName(1), "zed");
    bool found = true;
    get(*list, "ZED", &found);
    EXPECT_FALSE(found);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);

    const TIdent twice[] = {Variable("x"), Variable("y"), Variable("X"), Variable("z")};
    EXPECT_EQ(errorOf([&] { list->AddIdents(twice); }), "ENucore: 'X' is a duplicate identifier");
    // X and Y went in, the second X raised and z was never reached. Adding several entries is not
    // undone on failure.
    EXPECT_EQ(list->GetCount(), 2); // the entries before the duplicate stay
}

TEST(IdentList, ManyNamesAreFoundThroughTheIndex) {
    const IIdentListPtr list = CreateIdentList(nullptr, nullptr);
    for (int i = 0; i < 200; ++i)
        list->AddIdent(QStringLiteral("n%1").arg(i), i, ikVar, {});
    for (int i = 0; i < 200; i += 7)
        EXPECT_EQ(get(*list, QStringLiteral("N%1").arg(i)), Variant(i));
    list->RemoveIdent("n100");
    bool found = true;
    get(*list, "n100", &found);
    EXPECT_FALSE(found);
    // In name order n199 comes after the removed n100, so this lookup would miss or hit a
    // neighbour if the removal left old positions in the index.
    EXPECT_EQ(get(*list, "n199"), Variant(199));
}

TEST(IdentList, EnclosingScopesAndArrayElements) {
    const IIdentListPtr outer = CreateIdentList(nullptr, nullptr);
    outer->AddIdent("Arr", plat::VarArrayOf({1, 2, 3}), ikConst, {});
    outer->AddIdent("Shadowed", "outer", ikVar, {});
    // The first argument is the enclosing scope: names not found in the inner list are looked for
    // there, and an inner entry hides an outer one of the same name.
    const IIdentListPtr inner = CreateIdentList(outer, nullptr);
    inner->AddIdent("Shadowed", "inner", ikVar, {});
    EXPECT_EQ(get(*inner, "Shadowed"), Variant("inner"));
    const Variant one[] = {1};
    // Parameters on a name that holds an array act as indexes. They count from 0 here, so 1
    // selects the 2 of {1, 2, 3}.
    EXPECT_EQ(get(*inner, "Arr", nullptr, one), Variant(2));
    // An element of a constant array may be assigned, the constant itself not.
    EXPECT_TRUE(inner->SetVariable("Arr", one, 20));
    // Read through the outer list to show that the assignment changed the array where it is
    // declared and made no copy in the inner scope.
    EXPECT_EQ(get(*outer, "Arr", nullptr, one), Variant(20));
    EXPECT_EQ(errorOf([&] { inner->SetVariable("Arr", {}, 0); }), "ENucore: 'Arr' is not a variable");

    bool found = true;
    inner->IntGetVariable("Arr", {}, found);
    EXPECT_FALSE(found); // the Int forms see this list only
    EXPECT_FALSE(inner->IntSetVariable("Arr", one, 0));
    // This view confines lookups to the names of the list it wraps: Arr, which lives in the outer
    // list, is not found, while the inner Shadowed is.
    TScriptVarList own(inner);
    get(own, "Arr", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(get(own, "shadowed"), Variant("inner"));
}

TEST(IdentList, OperationErrorsNameTheOperationButMessagesStayAsTheyAre) {
    const IIdentListPtr list = CreateIdentList(nullptr, nullptr);
    // An error from an operation keeps its class and gets the operation's name in front. EMessage
    // is exempt, so its text arrives unchanged.
    list->AddIdent("Convert", {}, ikOper, [](IEnvirons*, TVarParams) -> Variant {
        throw plat::EConvertError(QStringLiteral("bad"));
    });
    list->AddIdent("Tell", {}, ikOper,
                   [](IEnvirons*, TVarParams) -> Variant { throw EMessage(QStringLiteral("hello")); });
    EXPECT_EQ(errorOf([&] { get(*list, "Convert"); }), "EConvertError: 'Convert': bad");
    EXPECT_EQ(errorOf([&] { get(*list, "TELL"); }), "EMessage: hello");
}

TEST(IdentList, AScopeThatOutlivesItsEnvironmentRaisesOnAnOperation) {
    IEnvironsPtr env = CreateEnvirons();
    const IIdentListPtr list = CreateIdentList(nullptr, env);
    list->AddIdent("Op", {}, ikOper, [](IEnvirons*, TVarParams) { return Variant(1); });
    EXPECT_EQ(get(*list, "Op"), Variant(1));
    EXPECT_EQ(std::dynamic_pointer_cast<IEnvironsReference>(list)->GetEnvirons(), env);
    // This was the last shared pointer to the environment: the list refers to it without keeping
    // it alive, as the null result below confirms.
    env.reset();
    EXPECT_EQ(std::dynamic_pointer_cast<IEnvironsReference>(list)->GetEnvirons(), nullptr);
    // A released environment differs from none at all: the lists of the test above were created
    // with a null environment and their operations still run.
    EXPECT_EQ(errorOf([&] { get(*list, "Op"); }), "ENucore: The environment of 'Op' has been released");
}

TEST(Environs, ModulesAreFoundByNameAndRegisteredOnce) {
    const auto env = CreateEnvirons();
    const TIdent idents[] = {Constant("X", 1)};
    env->RegisterModule("Mod", idents);
    ASSERT_TRUE(env->GetModule("MOD"));
    EXPECT_EQ(get(*env->GetModule("mod"), "x"), Variant(1));
    // A module name taken twice is reported by the string list that holds the names, hence a class
    // other than ENucore.
    EXPECT_EQ(errorOf([&] { env->RegisterModule("MOD", idents); }),
              "EStringListError: String list does not allow duplicates");
    const TIdent twice[] = {Constant("Y", 1), Constant("y", 2)};
    EXPECT_EQ(errorOf([&] { env->RegisterModule("Other", twice); }),
              "ENucore: 'y' is a duplicate identifier");
    // A module with a duplicate inside is not registered at all, unlike AddIdents on a list, which
    // keeps the entries before the duplicate.
    EXPECT_EQ(env->GetModule("Other"), nullptr);

    // The shared pointer taken here keeps the module's list usable after the environment has
    // dropped it.
    const IVarListPtr kept = env->GetModule("Mod");
    env->UnregisterModule("Mod");
    env->UnregisterModule("never registered");
    EXPECT_EQ(env->GetModule("Mod"), nullptr);
    EXPECT_EQ(get(*kept, "X"), Variant(1)); // a list already reached stays alive
}

TEST(ModuleVarList, CallerVariablesThenModuleNamesThenTheLastModuleFirst) {
    const auto env = CreateEnvirons();
    env->RegisterModule("A",
                        std::vector<TIdent>{Constant("X", 1), Variable("V", 10), Constant("OnlyA", "a")});
    env->RegisterModule("B", std::vector<TIdent>{Constant("X", 2), Variable("V", 20)});
    const IIdentListPtr first = CreateIdentList(nullptr, env);
    first->AddIdent("Mine", 5, ikVar, {});
    // Named like a module on purpose: the caller's variable has to win over the module name.
    first->AddIdent("A", "not the module", ikVar, {});
    const QString uses[] = {"A", "B"};
    TModuleVarList vars(env, uses, first);
    // Both modules have an X; B is named last in the uses list and is asked first, so the answer
    // is 2. OnlyA is missing from B and is found in A.
    EXPECT_EQ(get(vars, "X"), Variant(2));
    EXPECT_EQ(get(vars, "OnlyA"), Variant("a"));
    EXPECT_EQ(get(vars, "A"), Variant("not the module"));
    EXPECT_EQ(get(vars, "Mine"), Variant(5));
    ASSERT_EQ(get(vars, "B").Kind(), plat::VariantKind::Object); // a module name holds the module
    // Assignment follows the same order as reading, so V is set in B and the V of A keeps its 10.
    // The change lands in the registered module itself, where other users of that module see it.
    EXPECT_TRUE(vars.SetVariable("V", {}, 30));
    EXPECT_EQ(get(*env->GetModule("B"), "V"), Variant(30));
    EXPECT_EQ(get(*env->GetModule("A"), "V"), Variant(10));
    EXPECT_FALSE(vars.SetVariable("Missing", {}, 1));

    const QString unknown[] = {"A", "Zz"};
    // The names are checked while the list is constructed, so an unknown or repeated module raises
    // before any lookup. "A" and "a" count as the same name.
    EXPECT_EQ(errorOf([&] { TModuleVarList(env, unknown, nullptr); }),
              "ENucore: Module 'Zz' is not registered");
    const QString twice[] = {"A", "a"};
    EXPECT_EQ(errorOf([&] { TModuleVarList(env, twice, nullptr); }),
              "ENucore: 'A' is a duplicate identifier");
}

// Host classes with a member walk along their ancestry.
class TBase : public TScriptInstance {
    NUX_SCRIPT_CLASS(TBase, TScriptInstance)
public:
    Variant Value = 1;
    QMap<int, Variant> Items;
};
class TDerived : public TBase {
    NUX_SCRIPT_CLASS(TDerived, TBase)
};

// In Prop the getter comes before the setter, and the last argument tells whether the property
// needs an index. A null getter makes it write-only, a null setter read-only. The casts to TBase
// rely on the members being reached only through objects of TBase or a descendant.
void registerBase(IEnvirons& env) {
    const TProperty props[] = {
        Prop(
            "Value", [](TScriptInstance* o, TVarParams) { return static_cast<TBase*>(o)->Value; },
            [](TScriptInstance* o, TVarParams, const Variant& v) { static_cast<TBase*>(o)->Value = v; },
            false),
        Prop(
            "Item",
            [](TScriptInstance* o, TVarParams p) {
                // value() gives an empty Variant for an index that was never set and adds no
                // entry, unlike the operator[] of the setter.
                return static_cast<TBase*>(o)->Items.value(p[0].AsInt32());
            },
            [](TScriptInstance* o, TVarParams p, const Variant& v) {
                static_cast<TBase*>(o)->Items[p[0].AsInt32()] = v;
            },
            true),
        Prop(
            "ReadOnly",
            [](TScriptInstance*, TVarParams) {
                // Not an indexed property, yet its value is an array, so that a test can apply an
                // index to the result of the getter.
                return Variant(plat::VarArrayOf({7, 8}));
            },
            nullptr, false),
        Prop(
            "WriteOnly", nullptr, [](TScriptInstance*, TVarParams, const Variant&) {}, false),
        Prop(
            "Broken",
            [](TScriptInstance*, TVarParams) -> Variant { throw plat::EConvertError(QStringLiteral("no")); },
            nullptr, false),
    };
    env.RegisterClass("TBase", "base", nullptr, nullptr, props, 0);
}

TEST(ObjectInterator, MembersOfABaseClassReachItsDescendants) {
    const auto env = CreateEnvirons();
    registerBase(*env);
    // Only TBase is registered, so the members used below have to be found by way of the base
    // class.
    const auto object = std::make_shared<TDerived>();
    const IIdentListPtr caller = CreateIdentList(nullptr, env);
    caller->AddIdent("Outside", "caller", ikVar, {});
    // The flag true makes the wrapper share ownership of the object; the last argument is the list
    // that answers names which are no members.
    TObjectInterator wrapper(object, env, true, caller);

    EXPECT_EQ(get(wrapper, "value"), Variant(1));
    EXPECT_TRUE(wrapper.SetVariable("VALUE", {}, 5));
    EXPECT_EQ(object->Value, Variant(5));
    const Variant two[] = {2};
    EXPECT_TRUE(wrapper.SetVariable("Item", two, "x"));
    EXPECT_EQ(get(wrapper, "Item", nullptr, two), Variant("x"));
    const Variant one[] = {1};
    EXPECT_EQ(get(wrapper, "ReadOnly", nullptr, one), Variant(8)); // read, then indexed
    EXPECT_EQ(get(wrapper, "Outside"), Variant("caller"));         // no member: the caller's variables
    EXPECT_TRUE(wrapper.SetVariable("Outside", {}, "set"));
    EXPECT_EQ(get(*caller, "Outside"), Variant("set"));

    // The missing index is noticed before the accessor runs, which matters because the getter and
    // setter of Item read p[0] without looking at the count.
    EXPECT_EQ(errorOf([&] { get(wrapper, "Item"); }),
              "ENucore: Parameters missing when accessing index property 'Item'");
    EXPECT_EQ(errorOf([&] { wrapper.SetVariable("Item", {}, 1); }),
              "ENucore: Parameters missing when accessing index property 'Item'");
    EXPECT_EQ(errorOf([&] { get(wrapper, "WriteOnly"); }), "ENucore: Variable 'WriteOnly' is write-only");
    EXPECT_EQ(errorOf([&] { wrapper.SetVariable("ReadOnly", {}, 1); }),
              "ENucore: Variable 'ReadOnly' is read-only");
    EXPECT_EQ(errorOf([&] { get(wrapper, "Broken"); }), "EConvertError: 'Broken': no");
}

TEST(ObjectInterator, AWrapperThatDoesNotOwnItsObjectNoticesWhenItIsGone) {
    const auto env = CreateEnvirons();
    registerBase(*env);
    auto object = std::make_shared<TBase>();
    // With false the wrapper does not keep the object alive, so the reset below destroys it and a
    // later access raises instead of touching freed memory.
    TObjectInterator wrapper(object, env, false, nullptr);
    EXPECT_EQ(get(wrapper, "Value"), Variant(1));
    object.reset();
    EXPECT_EQ(wrapper.GetInstance(), nullptr);
    EXPECT_EQ(errorOf([&] { get(wrapper, "Value"); }),
              "ENucore: The object of this variable has been released");

    std::weak_ptr<TBase> watched;
    {
        auto owned = std::make_shared<TBase>();
        watched = owned;
        TObjectInterator owner(owned, env, true, nullptr);
        // The wrapper is now the only owner. The object must live on until the end of this block
        // and be gone straight after it; the weak pointer observes that without prolonging its
        // life.
        owned.reset();
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired());
}

TEST(Environs, RegisteringAClassAgainMergesItsMembers) {
    const auto env = CreateEnvirons();
    const auto getter = [](TScriptInstance*, TVarParams) { return Variant(1); };
    env->RegisterClass("TX", "first", nullptr, nullptr,
                       std::vector<TProperty>{Prop("A", getter, nullptr, false)}, 1);
    env->RegisterClass("tx", "second", nullptr, nullptr,
                       std::vector<TProperty>{Prop("B", getter, nullptr, false)}, 2);
    // A plain pointer, not a shared one, so it is last used before UnregisterClass. Both
    // properties are reached through one definition because "TX" and "tx" name the same class.
    TClassDef* def = env->GetClass("TX");
    ASSERT_TRUE(def);
    EXPECT_TRUE(def->GetProperty("a"));
    EXPECT_TRUE(def->GetProperty("B"));
    // Properties accumulate over registrations, while the description and the kind are taken from
    // the latest one.
    EXPECT_EQ(def->FDescription, "second");
    EXPECT_EQ(def->FObjKind, 2);
    EXPECT_EQ(
        errorOf([&] {
            env->RegisterClass(
                "TX", "", nullptr, nullptr,
                std::vector<TProperty>{Prop("C", getter, nullptr, false), Prop("a", getter, nullptr, false)},
                0);
        }),
        QStringLiteral(
            "ENucore: TCompileEnvirons: Ошибка регистрации класса \"TX\" - Duplicate property name: \"a\""));
    // C stood before the repeated property and stays registered although the call raised; a failed
    // merge is not rolled back.
    EXPECT_TRUE(def->GetProperty("C"));
    env->UnregisterClass("tx");
    env->UnregisterClass("unknown");
    EXPECT_EQ(env->GetClass("TX"), nullptr);

    TClassList classes;
    // No class TY was registered before: adding a property to an unknown class creates it. The
    // true marks the property as indexed.
    classes.RegisterProperty("TY", "P", true, getter, nullptr);
    ASSERT_TRUE(classes.GetClass("ty"));
    EXPECT_TRUE(classes.GetClass("ty")->GetProperty("p")->Indexed);
}

TEST(GetVariantValue, ServerValuesByDataType) {
    EXPECT_EQ(GetVariantValue("text", dtString), Variant("text"));
    // The fraction of a second has to survive the conversion, so the format below prints
    // milliseconds; "nn" stands for minutes there, as "mm" is the month.
    const Variant date = GetVariantValue("2024-02-29T13:45:00.500", dtDateTime);
    EXPECT_EQ(date.Kind(), plat::VariantKind::Date);
    EXPECT_EQ(plat::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", date.DateValue()), "2024-02-29 13:45:00.500");
    // Too large for 32 bits, so a narrower conversion on the way would change the value.
    const Variant big = GetVariantValue("-9000000000", dtLong);
    EXPECT_EQ(big.Kind(), plat::VariantKind::Int64);
    EXPECT_EQ(big.Int64Value(), -9000000000LL);
    const Variant amount = GetVariantValue("12,5", dtCurrency); // the process decimal separator
    EXPECT_EQ(amount.Kind(), plat::VariantKind::Currency);
    EXPECT_EQ(amount.CurrencyValue(), plat::StrToCurr("12,5"));
    // These two types are not converted. The exception is caught by hand because its code is
    // checked along with its message.
    for (TNDataType type : {dtBCD, dtBinary}) {
        try {
            GetVariantValue("1", type);
            // Without this a call that returned normally would let the test pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ENError& e) {
            EXPECT_EQ(e.Message(), "Unknown Data type");
            EXPECT_EQ(e.Code(), -1);
        }
    }
}

} // namespace
