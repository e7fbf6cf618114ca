-- Korvane database file: the ATT&CK knowledge base, the Atomic Red Team
-- catalogue and the planner's own tables.
--
-- Every value is stored as text. Rows refer to each other by their text ids;
-- no relation is declared, so the program's own deletes are never refused or
-- cascaded. The search scratch table (search_database) is not part of this
-- schema: the program creates it itself.

-- ---------------------------------------------------------------------------
-- Knowledge base (STIX 2 objects of the ATT&CK Enterprise bundle)
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS bundle (
  id           TEXT PRIMARY KEY,
  type         TEXT,
  spec_version TEXT
);

CREATE TABLE IF NOT EXISTS sdos_object (
  fk_bundle_id                TEXT,
  id                          TEXT PRIMARY KEY,
  type                        TEXT,
  created                     TEXT,
  modified                    TEXT,
  created_by_ref              TEXT,
  name                        TEXT,
  description                 TEXT,
  identity_class              TEXT,
  revoked                     TEXT,
  x_mitre_version             TEXT,
  x_mitre_deprecated          TEXT,
  x_mitre_is_subtechnique     TEXT,
  x_mitre_detection           TEXT,
  x_mitre_system_requirements TEXT,
  x_mitre_platforms_windows   TEXT,
  x_mitre_platforms_macOS     TEXT,
  x_mitre_platforms_linux     TEXT
);
CREATE INDEX IF NOT EXISTS idx_sdos_object_type ON sdos_object (type);

CREATE TABLE IF NOT EXISTS external_references (
  fk_object_id TEXT,
  source_name  TEXT,
  external_id  TEXT,
  url          TEXT,
  description  TEXT
);
CREATE INDEX IF NOT EXISTS idx_external_references_object ON external_references (fk_object_id);
CREATE INDEX IF NOT EXISTS idx_external_references_external_id ON external_references (external_id);

CREATE TABLE IF NOT EXISTS kill_chain_phases (
  fk_object_id    TEXT,
  kill_chain_name TEXT,
  phase_name      TEXT
);
CREATE INDEX IF NOT EXISTS idx_kill_chain_phases_object ON kill_chain_phases (fk_object_id);
CREATE INDEX IF NOT EXISTS idx_kill_chain_phases_phase ON kill_chain_phases (phase_name);

CREATE TABLE IF NOT EXISTS relationship (
  id                TEXT PRIMARY KEY,
  relationship_type TEXT,
  source_ref        TEXT,
  target_ref        TEXT,
  description       TEXT
);
CREATE INDEX IF NOT EXISTS idx_relationship_source ON relationship (source_ref);
CREATE INDEX IF NOT EXISTS idx_relationship_target ON relationship (target_ref);

CREATE TABLE IF NOT EXISTS x_mitre_data_sources (
  fk_object_id        TEXT,
  x_mitre_data_source TEXT
);
CREATE INDEX IF NOT EXISTS idx_x_mitre_data_sources_object ON x_mitre_data_sources (fk_object_id);

CREATE TABLE IF NOT EXISTS x_mitre_permissions_required (
  fk_object_id                TEXT,
  x_mitre_permission_required TEXT
);
CREATE INDEX IF NOT EXISTS idx_x_mitre_permissions_required_object ON x_mitre_permissions_required (fk_object_id);

CREATE TABLE IF NOT EXISTS x_mitre_effective_permissions (
  fk_object_id                 TEXT,
  x_mitre_effective_permission TEXT
);
CREATE INDEX IF NOT EXISTS idx_x_mitre_effective_permissions_object ON x_mitre_effective_permissions (fk_object_id);

CREATE TABLE IF NOT EXISTS x_mitre_defenses_bypassed (
  fk_object_id             TEXT,
  x_mitre_defense_bypassed TEXT
);
CREATE INDEX IF NOT EXISTS idx_x_mitre_defenses_bypassed_object ON x_mitre_defenses_bypassed (fk_object_id);

CREATE TABLE IF NOT EXISTS x_mitre_contributors (
  fk_object_id        TEXT,
  x_mitre_contributor TEXT
);
CREATE INDEX IF NOT EXISTS idx_x_mitre_contributors_object ON x_mitre_contributors (fk_object_id);

CREATE TABLE IF NOT EXISTS x_mitre_aliases (
  fk_object_id  TEXT,
  x_mitre_alias TEXT
);
CREATE INDEX IF NOT EXISTS idx_x_mitre_aliases_object ON x_mitre_aliases (fk_object_id);

-- ---------------------------------------------------------------------------
-- Atomic Red Team catalogue
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS atomic_attack (
  id                    TEXT PRIMARY KEY,
  fk_attack_external_id TEXT,
  display_name          TEXT
);
CREATE INDEX IF NOT EXISTS idx_atomic_attack_external_id ON atomic_attack (fk_attack_external_id);

CREATE TABLE IF NOT EXISTS atomic_attack_test (
  id                  TEXT PRIMARY KEY,
  fk_atomic_attack_id TEXT,
  name                TEXT,
  description         TEXT,
  executor_name       TEXT,
  executor_command    TEXT
);
CREATE INDEX IF NOT EXISTS idx_atomic_attack_test_attack ON atomic_attack_test (fk_atomic_attack_id);

CREATE TABLE IF NOT EXISTS atomic_input_arguments (
  fk_atomic_attack_test_id TEXT,
  name                     TEXT,
  description              TEXT,
  type                     TEXT,
  default_value            TEXT
);
CREATE INDEX IF NOT EXISTS idx_atomic_input_arguments_test ON atomic_input_arguments (fk_atomic_attack_test_id);

-- ---------------------------------------------------------------------------
-- The planner's own tables
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS emulation_plan (
  fk_bundle_id   TEXT,
  id             TEXT,
  created_by_ref TEXT,
  name           TEXT,
  description    TEXT,
  created        TEXT,
  modified       TEXT,
  start_date     TEXT,
  end_date       TEXT,
  revoked        TEXT,
  marked_color   TEXT
);
CREATE INDEX IF NOT EXISTS idx_emulation_plan_id ON emulation_plan (id);
CREATE INDEX IF NOT EXISTS idx_emulation_plan_created_by_ref ON emulation_plan (created_by_ref);

CREATE TABLE IF NOT EXISTS testing_guideline (
  fk_emulation_plan_id TEXT,
  id                   TEXT,
  name                 TEXT,
  description          TEXT,
  framework            TEXT,
  implementation       TEXT,
  result               TEXT,
  detected_ioc         TEXT,
  lessons_learned      TEXT,
  revoked              TEXT,
  test_completed       TEXT,
  order_no             TEXT,
  marked_color         TEXT
);
CREATE INDEX IF NOT EXISTS idx_testing_guideline_id ON testing_guideline (id);
CREATE INDEX IF NOT EXISTS idx_testing_guideline_plan ON testing_guideline (fk_emulation_plan_id);

CREATE TABLE IF NOT EXISTS testing_guideline_technique (
  fk_testing_guideline_id TEXT,
  fk_attack_id            TEXT,
  fk_attack_external_id   TEXT,
  id                      TEXT
);
CREATE INDEX IF NOT EXISTS idx_testing_guideline_technique_test ON testing_guideline_technique (fk_testing_guideline_id);
CREATE INDEX IF NOT EXISTS idx_testing_guideline_technique_attack ON testing_guideline_technique (fk_attack_id);
CREATE INDEX IF NOT EXISTS idx_testing_guideline_technique_external_id ON testing_guideline_technique (fk_attack_external_id);

CREATE TABLE IF NOT EXISTS testing_guideline_tags (
  fk_testing_guideline_id TEXT,
  tag                     TEXT,
  tag_color               TEXT,
  id                      TEXT
);
CREATE INDEX IF NOT EXISTS idx_testing_guideline_tags_test ON testing_guideline_tags (fk_testing_guideline_id);
