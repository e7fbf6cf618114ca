/*
 * Holds SQL text with named parameters such as :ID, which other statement namespaces alias by
 * reference so that each text exists only once. The statements read, insert and delete plans and
 * tests (testing_guideline rows), delete and insert a test's tags and technique links, and look up
 * an author identity and a technique's reference URL. Every filter here uses IS. In SQLite, IS
 * matches like =, except that a NULL bound to the parameter matches rows whose column is NULL.
 */
#pragma once

// Statements that several windows hold with identical text.
namespace Statements::Shared {

// Keyed by the test's id, not the tag row's own id, so it yields every tag of one test.
inline constexpr char GetTags[] = "SELECT * FROM testing_guideline_tags WHERE fk_testing_guideline_id IS :ID;";
inline constexpr char GetTest[] = "SELECT * FROM testing_guideline WHERE id IS :ID;";
inline constexpr char GetPlan[] = "SELECT * FROM emulation_plan WHERE id IS :ID;";
// order_no is stored as text, so it is cast before sorting: as text, '5', '9', '12' would come
// back as '12', '5', '9'; cast, they come back as 5, 9, 12. Rows with equal numbers come back in
// no order that the statement fixes.
inline constexpr char GetPlanTests[] =
    "SELECT * FROM testing_guideline WHERE fk_emulation_plan_id IS :ID ORDER BY CAST(order_no AS INTEGER) ASC;";
// Removes the test row only; its technique links and tags are rows of their own, which the next
// two statements remove by the test's id.
inline constexpr char DeleteTest[] = "DELETE FROM testing_guideline WHERE id IS :ID;";
inline constexpr char DeleteTestTechniques[] =
    "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id IS :ID;";
inline constexpr char DeleteTestTags[] = "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id IS :ID;";
// Removes the plan row alone; this statement does not touch the plan's tests.
inline constexpr char DeletePlan[] = "DELETE FROM emulation_plan WHERE id IS :ID;";
// A plan's author: an identity object.
inline constexpr char GetAuthor[] = "SELECT id FROM sdos_object WHERE id IS :ID AND type IS \"identity\";";
// Yields one row per matching reference, so an object with several references of that source name
// gives several URLs.
inline constexpr char GetTechniqueURL[] =
    "SELECT url FROM external_references WHERE fk_object_id IS :ID AND source_name IS \"mitre-attack\";";

// One row per technique linked to a test: the technique object's name plus both keys kept on the
// link. Its parameter is :testing_guideline, not :ID, so a caller binding by name must use that
// name.
inline constexpr char GetATTACKList[] =
    "SELECT name, fk_attack_id, fk_attack_external_id\n"
    "FROM sdos_object\n"
    "       INNER JOIN testing_guideline_technique ON sdos_object.id = testing_guideline_technique.fk_attack_id\n"
    "WHERE testing_guideline_technique.fk_testing_guideline_id IS :testing_guideline;";

// id is the link row's own key, separate from the test and technique keys it joins.
inline constexpr char InsertTestingGuidelineTechniques[] =
    "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id)\n"
    "VALUES (:fk_testing_guideline_id, :fk_attack_id, :fk_attack_external_id, :id);";

// Each tag carries its own colour and its own row id; a test with three tags needs three inserts.
inline constexpr char InsertTestingGuidelineTags[] =
    "INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id)\n"
    "VALUES (:fk_testing_guideline_id, :tag, :tag_color, :id);";

// Parameter names match the column names one to one, so values are bound by name. The statement
// itself converts nothing, so revoked, test_completed and order_no are stored as bound.
inline constexpr char InsertTestingGuideline[] =
    "INSERT INTO testing_guideline (fk_emulation_plan_id,\n"
    "                               id,\n"
    "                               name,\n"
    "                               description,\n"
    "                               framework,\n"
    "                               implementation,\n"
    "                               result,\n"
    "                               detected_ioc,\n"
    "                               lessons_learned,\n"
    "                               revoked,\n"
    "                               test_completed,\n"
    "                               order_no,\n"
    "                               marked_color)\n"
    "VALUES (:fk_emulation_plan_id,\n"
    "        :id,\n"
    "        :name,\n"
    "        :description,\n"
    "        :framework,\n"
    "        :implementation,\n"
    "        :result,\n"
    "        :detected_ioc,\n"
    "        :lessons_learned,\n"
    "        :revoked,\n"
    "        :test_completed,\n"
    "        :order_no,\n"
    "        :marked_color);";

// created_by_ref takes the author's id, the value GetAuthor checks against identity objects.
inline constexpr char InsertNewPlan[] =
    "INSERT INTO emulation_plan (fk_bundle_id,\n"
    "                            id,\n"
    "                            created_by_ref,\n"
    "                            name,\n"
    "                            description,\n"
    "                            created,\n"
    "                            modified,\n"
    "                            start_date,\n"
    "                            end_date,\n"
    "                            revoked,\n"
    "                            marked_color)\n"
    "VALUES (:fk_bundle_id,\n"
    "        :id,\n"
    "        :created_by_ref,\n"
    "        :name,\n"
    "        :description,\n"
    "        :created,\n"
    "        :modified,\n"
    "        :start_date,\n"
    "        :end_date,\n"
    "        :revoked,\n"
    "        :marked_color);";

} // namespace Statements::Shared
