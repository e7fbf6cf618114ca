/*
 * Builds the inputs that the kbtest tests read. These are a hand-written STIX bundle and YAML
 * technique files held as string constants, plus generators for large synthetic bundles and
 * catalogues. writeHandmadeInputs lays the handmade texts out under one directory through
 * writeFile, which creates missing folders and throws when a write fails. readFile reads a file
 * back. bigBundle builds bundle text in memory, and writeBigAtomics writes a generated catalogue
 * straight to disk.
 */
#include "tests/kb/HandmadeInputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kbtest {

// A small ATT&CK bundle: current techniques, groups, software, a campaign and
// an identity, next to a revoked and a deprecated technique, a revoked group
// and relationships that touch them or are themselves revoked or deprecated.
const char *const HandmadeBundle = R"json({
  "type": "bundle",
  "id": "bundle--0a0a0a0a-1111-4222-8333-444444444444",
  "spec_version": "2.0",
  "objects": [
    {"type": "marking-definition", "id": "marking-definition--m1", "created": "2017-06-01T00:00:00.000Z",
     "definition_type": "statement", "definition": {"statement": "Copyright"}},
    {"type": "identity", "id": "identity--author", "name": "The Example Corporation",
     "identity_class": "organization", "created": "2017-06-01T00:00:00.000Z",
     "modified": "2025-03-19T15:00:40.855Z"},
    {"type": "attack-pattern", "id": "attack-pattern--lure", "name": "Phishing Lure",
     "description": "Sends a lure.", "created": "2020-01-01T10:00:00.000Z", "modified": "2024-05-02T11:22:33.444Z",
     "created_by_ref": "identity--author", "revoked": false, "x_mitre_deprecated": false,
     "x_mitre_is_subtechnique": false, "x_mitre_version": "1.2", "x_mitre_detection": "Watch the mail.",
     "x_mitre_platforms": ["Windows", "Linux"],
     "x_mitre_system_requirements": ["Mail client", "User interaction"],
     "x_mitre_data_sources": ["File: File Creation", "Email: Message"],
     "x_mitre_permissions_required": ["User"],
     "x_mitre_effective_permissions": ["SYSTEM"],
     "x_mitre_defenses_bypassed": ["Anti-virus", "Application control"],
     "x_mitre_contributors": ["Jane Doe"],
     "kill_chain_phases": [{"kill_chain_name": "mitre-attack", "phase_name": "initial-access"},
                           {"kill_chain_name": "mitre-attack", "phase_name": "execution"}],
     "external_references": [
       {"source_name": "mitre-attack", "external_id": "T1001", "url": "https://attack.mitre.org/techniques/T1001"},
       {"source_name": "Vendor Report", "description": "(Citation: Vendor Report 2020)"}]},
    {"type": "attack-pattern", "id": "attack-pattern--lure-link", "name": "Lure Link",
     "x_mitre_is_subtechnique": true, "x_mitre_platforms": ["macOS"],
     "kill_chain_phases": [{"kill_chain_name": "mitre-attack", "phase_name": "persistence"}],
     "external_references": [{"source_name": "mitre-attack", "external_id": "T1001.001",
                              "url": "https://attack.mitre.org/techniques/T1001/001"}]},
    {"type": "attack-pattern", "id": "attack-pattern--revoked", "name": "Old Technique", "revoked": true,
     "x_mitre_platforms": ["Windows"],
     "kill_chain_phases": [{"kill_chain_name": "mitre-attack", "phase_name": "execution"}],
     "external_references": [{"source_name": "mitre-attack", "external_id": "T1003"}]},
    {"type": "attack-pattern", "id": "attack-pattern--deprecated", "name": "Retired Technique",
     "x_mitre_deprecated": true, "x_mitre_platforms": ["Linux"], "x_mitre_contributors": ["John Roe"],
     "external_references": [{"source_name": "mitre-attack", "external_id": "T1004"}]},
    {"type": "intrusion-set", "id": "intrusion-set--one", "name": "Group One",
     "aliases": ["Group One", "Tidal Bear"],
     "external_references": [{"source_name": "mitre-attack", "external_id": "G0001",
                              "url": "https://attack.mitre.org/groups/G0001"}]},
    {"type": "intrusion-set", "id": "intrusion-set--old", "name": "Old Group", "revoked": true,
     "aliases": ["Old Group"], "external_references": [{"source_name": "mitre-attack", "external_id": "G0002"}]},
    {"type": "malware", "id": "malware--crab", "name": "Crab", "x_mitre_aliases": ["Crab", "CrabLoader"],
     "x_mitre_platforms": ["Windows"],
     "external_references": [{"source_name": "mitre-attack", "external_id": "S0001"}]},
    {"type": "tool", "id": "tool--pry", "name": "Pry", "x_mitre_aliases": ["Pry"],
     "external_references": [{"source_name": "mitre-attack", "external_id": "S0002"}]},
    {"type": "campaign", "id": "campaign--ice", "name": "Operation Ice", "aliases": ["Operation Ice", "Cold Snap"]},
    {"type": "relationship", "id": "relationship--group-uses-lure", "relationship_type": "uses",
     "source_ref": "intrusion-set--one", "target_ref": "attack-pattern--lure", "description": "Group One sends lures."},
    {"type": "relationship", "id": "relationship--link-of-lure", "relationship_type": "subtechnique-of",
     "source_ref": "attack-pattern--lure-link", "target_ref": "attack-pattern--lure"},
    {"type": "relationship", "id": "relationship--crab-uses-link", "relationship_type": "uses",
     "source_ref": "malware--crab", "target_ref": "attack-pattern--lure-link", "revoked": false,
     "x_mitre_deprecated": false},
    {"type": "relationship", "id": "relationship--group-uses-revoked", "relationship_type": "uses",
     "source_ref": "intrusion-set--one", "target_ref": "attack-pattern--revoked"},
    {"type": "relationship", "id": "relationship--group-uses-deprecated", "relationship_type": "uses",
     "source_ref": "intrusion-set--one", "target_ref": "attack-pattern--deprecated"},
    {"type": "relationship", "id": "relationship--old-group-uses-lure", "relationship_type": "uses",
     "source_ref": "intrusion-set--old", "target_ref": "attack-pattern--lure"},
    {"type": "relationship", "id": "relationship--revoked-by", "relationship_type": "revoked-by",
     "source_ref": "attack-pattern--revoked", "target_ref": "attack-pattern--lure"},
    {"type": "relationship", "id": "relationship--itself-revoked", "relationship_type": "uses",
     "source_ref": "intrusion-set--one", "target_ref": "attack-pattern--lure-link", "revoked": true},
    {"type": "relationship", "id": "relationship--itself-deprecated", "relationship_type": "uses",
     "source_ref": "tool--pry", "target_ref": "attack-pattern--lure", "x_mitre_deprecated": true},
    {"type": "relationship", "id": "relationship--to-nowhere", "relationship_type": "uses",
     "source_ref": "intrusion-set--one", "target_ref": "attack-pattern--not-in-bundle"}
  ]
})json";

// Two technique files of the catalogue, plus files that are not technique files.
const char *const LureAtomics = R"yaml(attack_technique: T1001
display_name: "Phishing Lure"
atomic_tests:
- name: Send a lure
  auto_generated_guid: 6f1d7a2e-1111-4aaa-8bbb-0123456789ab
  description: |
    Sends a lure.
    Twice.
  supported_platforms:
  - windows
  input_arguments:
    recipient:
      description: Who gets the lure
      type: string
      default: user@example.com
    count:
      description: How many
      type: integer
      default: 007
    ratio:
      description: Share of clicks
      type: float
      default: 1.50
    attachment:
      description: Optional attachment
      type: path
      default:
  executor:
    name: powershell
    command: |
      Send-Lure -To #{recipient} -Count #{count}
    elevation_required: false
- name: Lure without a guid
  description: Second test.
  executor:
    name: sh
    command: echo lure
)yaml";

// A second technique file for the subtechnique T1001.001. Its only test uses a manual executor
// that gives steps instead of a command, and it has no supported_platforms or input_arguments.
const char *const LinkAtomics = R"yaml(attack_technique: T1001.001
display_name: "Phishing Lure: Link"
atomic_tests:
- name: Click the link
  auto_generated_guid: 0c0c0c0c-2222-4ccc-8ddd-0123456789ab
  description: Done by hand.
  executor:
    name: manual
    steps: |
      1. Click the link.
)yaml";

// Creates the parent folders, then truncates the file and writes the content. A failed open or a
// short write throws std::runtime_error naming the path, so a test setup stops at that point
// instead of going on with a missing or partial input.
void writeFile(const QString &path, const QByteArray &content)
{
    // The result of mkpath is not checked here; if the folder cannot be made, the open below fails
    // and throws.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // When open fails, the || short-circuits, so write is never attempted on a closed file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Returns an empty QByteArray when the file cannot be opened, so to a caller a missing file and an
// empty file look the same.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeHandmadeInputs(const QString &dir)
{
    // The bundle sits at the top of dir, and the technique files go below dir/atomics.
    writeFile(dir + "/bundle.json", HandmadeBundle);
    // Technique files follow the layout atomics/<id>/<id>.yaml, with a folder and file both named
    // after the technique's external id.
    writeFile(dir + "/atomics/T1001/T1001.yaml", LureAtomics);
    writeFile(dir + "/atomics/T1001.001/T1001.001.yaml", LinkAtomics);
    // Not technique files: the catalogue's indexes, notes beside a technique
    // file and files below a technique's own folders.
    writeFile(dir + "/atomics/Indexes/T9998.yaml", "attack_technique: T9998\n");
    writeFile(dir + "/atomics/T1001/T1001.md", "# Phishing Lure\n");
    // This file carries its own attack_technique key, so only its location sets it apart from a
    // technique file.
    writeFile(dir + "/atomics/T1001/src/T9999.yaml", "attack_technique: T9999\n");
}

// Returns one bundle as text with the requested number of attack-pattern objects, each on its own
// line. Each object has a 468-byte description (a 39-byte sentence repeated 12 times), one
// platform, one kill-chain phase and one external reference.
QByteArray bigBundle(int techniques)
{
    const QByteArray description = QByteArray("An adversary does something at length. ").repeated(12);
    QByteArray text = R"({"type": "bundle", "id": "bundle--big", "spec_version": "2.0", "objects": [)";
    for (int i = 0; i < techniques; ++i) {
        const QByteArray number = QByteArray::number(i);
        // No comma goes before the first object and ",\n" goes before each later one, which keeps
        // the array valid JSON. With zero techniques the result is an empty objects array.
        text += (i ? ",\n" : "\n");
        // The external id is T followed by 1000 + i % 9000. For example, i = 0 gives T1000, i =
        // 8999 gives T9999, and i = 9000 wraps back to T1000. Past 9000 objects the external ids
        // repeat, while the STIX id and url, built from i, stay distinct.
        text += R"({"type": "attack-pattern", "id": "attack-pattern--big-)" + number + R"(", "name": "Technique )"
                + number + R"(", "description": ")" + description + R"(", "x_mitre_platforms": ["Windows"], )"
                + R"("kill_chain_phases": [{"kill_chain_name": "mitre-attack", "phase_name": "execution"}], )"
                + R"("external_references": [{"source_name": "mitre-attack", "external_id": "T)"
                + QByteArray::number(1000 + i % 9000) + R"(", "url": "https://attack.example/)" + number + R"("}]})";
    }
    // Closes the objects array and the bundle object after the last technique.
    return text + "\n]}\n";
}

// Writes `files` technique files below atomicsDir, each holding `tests` tests. Ids start at T2000,
// so file 3 becomes atomicsDir/T2003/T2003.yaml. With tests = 0, atomic_tests is left with no
// entries, which YAML reads as null.
void writeBigAtomics(const QString &atomicsDir, int files, int tests)
{
    // A 44-byte sentence repeated 8 times gives 352 bytes. It is written as one plain scalar line,
    // so it keeps no line breaks.
    const QByteArray description = QByteArray("Runs the technique and reports what it saw. ").repeated(8);
    for (int file = 0; file < files; ++file) {
        const QByteArray number = "T" + QByteArray::number(2000 + file);
        // display_name is left unquoted, unlike the handmade files, and comes out as "Technique
        // T2000" and so on.
        QByteArray text = "attack_technique: " + number + "\ndisplay_name: Technique " + number + "\natomic_tests:\n";
        for (int test = 0; test < tests; ++test) {
            const QByteArray index = QByteArray::number(test);
            // Each test has a single string argument, target, whose default is host-<index>. It
            // also has an sh executor whose literal-block command uses #{target}. The two-space
            // and six-space indents put the keys under the list item and the command under its
            // block marker.
            text += "- name: Test " + index + "\n  description: " + description + "\n  input_arguments:\n"
                    "    target:\n      description: Where\n      type: string\n      default: host-" + index
                    + "\n  executor:\n    name: sh\n    command: |\n      run --test " + index
                    + " --target #{target}\n";
        }
        // A write failure throws from writeFile and ends the loop, so the files after it are never
        // written.
        writeFile(atomicsDir + "/" + number + "/" + number + ".yaml", text);
    }
}

} // namespace kbtest
