-- How many contacts each organiser has from events and from imports, kept by triggers in the
-- same transaction as every write of the two lists, so the contact list's total never counts rows.
-- Writers of one organiser's lists meet on its counter row only for the moment of the update.
CREATE TABLE contact_totals (
  owner_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  from_events BIGINT NOT NULL DEFAULT 0,
  imported BIGINT NOT NULL DEFAULT 0
);

INSERT INTO contact_totals (owner_id, from_events)
  SELECT owner_id, COUNT(*) FROM owner_contacts GROUP BY owner_id;
INSERT INTO contact_totals (owner_id, imported)
  SELECT owner_id, COUNT(*) FROM imported_contacts GROUP BY owner_id
  ON CONFLICT (owner_id) DO UPDATE SET imported = excluded.imported;

-- Statement triggers read each statement's new or old rows at once, so a bulk insert updates every
-- counter once instead of once per row; an upsert that updates instead of inserting adds no row.
CREATE FUNCTION count_owner_contacts() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO contact_totals (owner_id, from_events)
      SELECT owner_id, COUNT(*) FROM added GROUP BY owner_id ORDER BY owner_id
      ON CONFLICT (owner_id) DO UPDATE SET from_events = contact_totals.from_events + excluded.from_events;
  ELSE
    UPDATE contact_totals t SET from_events = t.from_events - gone.n
      FROM (SELECT owner_id, COUNT(*) AS n FROM removed GROUP BY owner_id) gone WHERE t.owner_id = gone.owner_id;
  END IF;
  RETURN NULL;
END $$;

CREATE FUNCTION count_imported_contacts() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO contact_totals (owner_id, imported)
      SELECT owner_id, COUNT(*) FROM added GROUP BY owner_id ORDER BY owner_id
      ON CONFLICT (owner_id) DO UPDATE SET imported = contact_totals.imported + excluded.imported;
  ELSE
    UPDATE contact_totals t SET imported = t.imported - gone.n
      FROM (SELECT owner_id, COUNT(*) AS n FROM removed GROUP BY owner_id) gone WHERE t.owner_id = gone.owner_id;
  END IF;
  RETURN NULL;
END $$;

CREATE TRIGGER owner_contacts_counted AFTER INSERT ON owner_contacts
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION count_owner_contacts();
CREATE TRIGGER owner_contacts_uncounted AFTER DELETE ON owner_contacts
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION count_owner_contacts();
CREATE TRIGGER imported_contacts_counted AFTER INSERT ON imported_contacts
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION count_imported_contacts();
CREATE TRIGGER imported_contacts_uncounted AFTER DELETE ON imported_contacts
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION count_imported_contacts();

-- The contact search relations name their row as SQLite's full-text tables do (rowid), so one
-- query joins them to their lists on both databases; instr() is SQLite's substring test, which
-- no trigram index answers, for searches that walk a list in its own order.
CREATE OR REPLACE VIEW user_contact_search AS
  SELECT id AS user_id,
         lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, '') || ' ' ||
                COALESCE(email, '') || ' ' || phone_number) COLLATE "C") AS text,
         id AS rowid
  FROM users;

CREATE OR REPLACE VIEW imported_contact_search AS
  SELECT id AS contact_id,
         lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(email, '') || ' ' ||
                COALESCE(phone_number, '')) COLLATE "C") AS text,
         id AS rowid
  FROM imported_contacts;

CREATE FUNCTION instr(haystack TEXT, needle TEXT) RETURNS INTEGER
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT strpos(haystack, needle)';
