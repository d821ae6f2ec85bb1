/*
 * Checks the entity classes through their public members: change reports, starting values,
 * ownership of parts and field groups, and lookup in lists, plus the names of the async task
 * errors. Counted replaces the Changed hook with a counter, and ExpectOneChangePerSet drives one
 * setter at a time through it. Reference, Part and Group build filled objects as shared pointers
 * for the list tests. Ownership is measured from outside, with use_count and weak_ptr. The tests
 * share no objects, so their order does not matter.
 */
#include "core/uAsyncTask.h"
#include "core/uDocument.h"
#include "core/uEntity.h"
#include "core/uReferenceEntity.h"
#include "core/uUserRole.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace nux;

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Counts the change reports of any entity class.
template <class T> class Counted : public T {
public:
    int Changes = 0;

protected:
    // The override does not call the version in T, so whatever T itself does on a change does not
    // run while counting.
    void Changed() override { ++Changes; }
};

// The setter gets a T&, so it runs as ordinary code of T and reaches the counter only through the
// virtual Changed. The trace carries the setter's name, because all setters fail on the same two
// lines below.
template <class T> void ExpectOneChangePerSet(const char* name, const std::function<void(T&)>& set) {
    SCOPED_TRACE(name);
    // A Changed call made by T's own constructor would not reach the override, so the count covers
    // only calls made after construction.
    Counted<T> entity;
    set(entity);
    EXPECT_EQ(entity.Changes, 1);
    set(entity); // the same value again still reports
    EXPECT_EQ(entity.Changes, 2);
}

TEST(Entity, EverySetterReportsOneChange) {
    ExpectOneChangePerSet<TEntity>("Id", [](TEntity& e) { e.SetId(5); });
    ExpectOneChangePerSet<TReferenceEntity>("Code", [](TReferenceEntity& e) { e.SetCode(u("01")); });
    ExpectOneChangePerSet<TReferenceEntity>("Name", [](TReferenceEntity& e) { e.SetName(u("Имя")); });
    ExpectOneChangePerSet<TDocument>("InstanceLink", [](TDocument& e) { e.SetInstanceLink(9); });
    ExpectOneChangePerSet<TDocumentFieldGroup>("HeaderId", [](TDocumentFieldGroup& e) { e.SetHeaderId(3); });
    ExpectOneChangePerSet<TUserRole>("Action", [](TUserRole& e) { e.SetAction(u("edit")); });
    ExpectOneChangePerSet<TUserRole>("Check", [](TUserRole& e) { e.SetCheck(true); });
    using Part = TDocumentPart;
    ExpectOneChangePerSet<Part>("DocId", [](Part& e) { e.SetDocId(1); });
    ExpectOneChangePerSet<Part>("DocInstanceLink", [](Part& e) { e.SetDocInstanceLink(2); });
    ExpectOneChangePerSet<Part>("PartType", [](Part& e) { e.SetPartType(TDocumentPartType::ATTACH); });
    // The group lives outside the lambda because a part does not keep its group alive. Captured by
    // reference, the same living object goes in on both calls.
    auto group = std::make_shared<TDocumentFieldGroup>();
    ExpectOneChangePerSet<Part>("FieldGroup", [&](Part& e) { e.SetFieldGroup(group); });
    ExpectOneChangePerSet<Part>("Name", [](Part& e) { e.SetName(u("a.pdf")); });
    ExpectOneChangePerSet<Part>("Size", [](Part& e) { e.SetSize(u("10")); });
    ExpectOneChangePerSet<Part>("Data", [](Part& e) { e.SetData(u("QUJD")); });
    ExpectOneChangePerSet<Part>("DataHashBase64", [](Part& e) { e.SetDataHashBase64(u("aGFzaA==")); });
    ExpectOneChangePerSet<Part>("Algorithm", [](Part& e) { e.SetAlgorithm(u("GOST")); });
}

TEST(Entity, StartsEmptyAndKeepsWhatIsSet) {
    TUserRole role;
    EXPECT_EQ(role.Id(), 0);
    // Check starts as true, unlike the zero and empty defaults around it, so the test has to set
    // false to see a stored value.
    EXPECT_TRUE(role.Check());
    EXPECT_TRUE(role.Code().isEmpty());
    EXPECT_TRUE(role.Action().isEmpty());
    role.SetCheck(false);
    role.SetCode(u("R1"));
    EXPECT_FALSE(role.Check());
    EXPECT_EQ(role.Code(), u("R1"));

    TDocumentPart part;
    EXPECT_EQ(part.PartType(), TDocumentPartType::DOCUMENT);
    EXPECT_EQ(part.FieldGroup(), nullptr);
    EXPECT_EQ(part.AuthAttrs().Count(), 0);
    // The attributes are a list of name=value strings: the line "signer=Иванов" is read back by
    // asking Values for "signer".
    part.AuthAttrs().Add(u("signer=Иванов"));
    EXPECT_EQ(part.AuthAttrs().Values(u("signer")), u("Иванов"));

    TDocument document;
    EXPECT_EQ(document.InstanceLink(), 0);
    EXPECT_EQ(document.Parts().Count(), 0);
}

TEST(Entity, APartDoesNotOwnItsFieldGroup) {
    TDocumentPart part;
    auto group = std::make_shared<TDocumentFieldGroup>();
    group->SetId(7);
    part.SetFieldGroup(group);
    ASSERT_NE(part.FieldGroup(), nullptr);
    EXPECT_EQ(part.FieldGroup()->Id(), 7);
    // The count stays at 1 after SetFieldGroup, so the part took no strong reference.
    EXPECT_EQ(group.use_count(), 1);
    // This drops the only strong reference and destroys the group. The part must then answer null,
    // not a pointer to the freed object.
    group.reset();
    EXPECT_EQ(part.FieldGroup(), nullptr);
}

// A part held by a document and by someone else is freed once, when the last holder goes.
TEST(Entity, ADocumentSharesItsParts) {
    // A weak pointer watches the second part without prolonging its life. A shared one would keep
    // it alive and the expiry check below would fail.
    std::weak_ptr<TDocumentPart> watch;
    auto kept = std::make_shared<TDocumentPart>();
    {
        TDocument document;
        document.Parts().Add(kept);
        document.Parts().Add(std::make_shared<TDocumentPart>());
        // Index 1 is the part that only the document holds, since kept went in first at index 0.
        watch = document.Parts()[1];
        EXPECT_EQ(document.Parts().Count(), 2);
    }
    EXPECT_TRUE(watch.expired());
    // The document held a second reference to kept inside the block and must have released it on
    // destruction, which leaves the one here.
    EXPECT_EQ(kept.use_count(), 1);
}

std::shared_ptr<TReferenceEntity> Reference(qint64 id, const char* code) {
    auto entity = std::make_shared<TReferenceEntity>();
    entity->SetId(id);
    entity->SetCode(u(code));
    return entity;
}

TEST(EntityList, FindsTheFirstItemWithTheIdButNeverIdZero) {
    TEntityList<TReferenceEntity> list;
    list.Add(Reference(0, "zero"));
    list.Add(Reference(5, "first five"));
    list.Add(Reference(5, "second five"));
    list.Add(Reference(6, "six"));
    // An item with id 0 is in the list, and still the lookup gives null. Zero is also the id a new
    // entity starts with, so items without an id cannot be found by it.
    EXPECT_EQ(list.Find(0), nullptr);
    ASSERT_NE(list.Find(5), nullptr);
    // Adding a duplicate id is allowed, and the lookup goes by list order: of the two items with
    // id 5, the one added earlier is returned.
    EXPECT_EQ(list.Find(5)->Code(), u("first five"));
    EXPECT_EQ(list.Find(6)->Code(), u("six"));
    EXPECT_EQ(list.Find(7), nullptr);
    EXPECT_EQ(TEntityList<TReferenceEntity>().Find(5), nullptr);
}

TEST(EntityList, KeepsListOperationsInBounds) {
    TEntityList<TReferenceEntity> list;
    const auto a = Reference(1, "a");
    const auto b = Reference(2, "b");
    list.Add(a);
    // Inserting at 0 shifts a from index 0 to index 1.
    list.Insert(0, b);
    EXPECT_EQ(list.IndexOf(a), 1);
    // Remove returns the index the item had, here 0, or -1 when the item is not in the list, as on
    // the second call.
    EXPECT_EQ(list.Remove(b), 0);
    EXPECT_EQ(list.Remove(b), -1);
    EXPECT_EQ(list.Count(), 1);
    // One item is left, so 0 is the only valid index and 1 is already past the end. Insert at 3
    // fails in the same way, while Items reports a bad index with the standard out_of_range.
    EXPECT_THROW(list.Delete(1), plat::EListError);
    EXPECT_THROW(list.Insert(3, b), plat::EListError);
    EXPECT_THROW(list.Items(-1), std::out_of_range);
}

std::shared_ptr<TDocumentPart> Part(qint64 docId, TDocumentPartType type, qint64 id,
                                    const std::shared_ptr<TDocumentFieldGroup>& group, const char* name) {
    // The part keeps no owning reference to the group, so the caller must hold the group for as
    // long as the part is to report it.
    auto part = std::make_shared<TDocumentPart>();
    part->SetDocId(docId);
    part->SetPartType(type);
    part->SetId(id);
    part->SetFieldGroup(group);
    part->SetName(u(name));
    return part;
}

std::shared_ptr<TDocumentFieldGroup> Group(qint64 id) {
    auto group = std::make_shared<TDocumentFieldGroup>();
    group->SetId(id);
    return group;
}

TEST(DocumentParts, FindMatchesDocumentTypeIdAndFieldGroup) {
    using enum TDocumentPartType;
    const auto group1 = Group(1);
    const auto group2 = Group(2);
    const auto otherGroup1 = Group(1); // another object with the same id
    // All four parts have document 10 and id 1, so only type and field group tell them apart. The
    // last one repeats the key of the second, and the earlier of the two must be found.
    TDocumentParts parts;
    parts.Add(Part(10, DOCUMENT, 1, nullptr, "body"));
    parts.Add(Part(10, ATTACH, 1, group1, "attach in group 1"));
    parts.Add(Part(10, ATTACH, 1, group2, "attach in group 2"));
    parts.Add(Part(10, ATTACH, 1, group1, "second attach in group 1"));

    const struct {
        const char* name;
        std::shared_ptr<TDocumentPart> probe;
        const char* found; // null: none
    } cases[] = {
        {"no group matches no group", Part(10, DOCUMENT, 1, nullptr, ""), "body"},
        {"group 1 by id", Part(10, ATTACH, 1, otherGroup1, ""), "attach in group 1"},
        {"group 2 by id", Part(10, ATTACH, 1, group2, ""), "attach in group 2"},
        {"group 3 is none of them", Part(10, ATTACH, 1, Group(3), ""), nullptr},
        {"a group never matches no group", Part(10, DOCUMENT, 1, group1, ""), nullptr},
        {"no group never matches a group", Part(10, ATTACH, 1, nullptr, ""), nullptr},
        {"another document", Part(11, DOCUMENT, 1, nullptr, ""), nullptr},
        {"another id", Part(10, DOCUMENT, 2, nullptr, ""), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe serves only as a key. Its name is empty while the parts found have one, so the
        // name takes no part in the match.
        const std::shared_ptr<TDocumentPart> found = parts.Find(*c.probe);
        if (!c.found) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Name(), u(c.found));
    }
}

TEST(AsyncTask, StatusAndErrorsHaveTheirNames) {
    // The casts pin the numbers behind the names, so reordering the enumerators fails here.
    EXPECT_EQ(int(TAsyncTaskStatus::PENDING), 0);
    EXPECT_EQ(int(TAsyncTaskStatus::RUNNING), 1);
    EXPECT_EQ(int(TAsyncTaskStatus::FINISHED), 2);
    try {
        EAsyncTaskRunning(u("busy")).Raise();
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.ClassName(), u("EAsyncTaskRunning"));
        EXPECT_EQ(e.Message(), u("busy"));
        EXPECT_TRUE(e.InheritsFrom(u"Exception"));
        // The clone is made through the base class and must still carry the derived class name.
        EXPECT_EQ(e.Clone()->ClassName(), u("EAsyncTaskRunning"));
    }
    EXPECT_EQ(EAsyncTaskCancel().ClassName(), u("EAsyncTaskCancel"));
    EXPECT_EQ(EAsyncTaskNotRunning().ClassName(), u("EAsyncTaskNotRunning"));
}

} // namespace
