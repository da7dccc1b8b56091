-- How many contacts each organiser has from events and from imports, kept by triggers in the
-- same transaction as every write of the two lists, so the contact list's total never counts rows.
CREATE TABLE contact_totals (
  owner_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  from_events BIGINT NOT NULL DEFAULT 0,
  imported BIGINT NOT NULL DEFAULT 0
);

INSERT INTO contact_totals (owner_id, from_events)
  SELECT owner_id, COUNT(*) FROM owner_contacts GROUP BY owner_id;
INSERT OR IGNORE INTO contact_totals (owner_id) SELECT DISTINCT owner_id FROM imported_contacts;
UPDATE contact_totals
  SET imported = (SELECT COUNT(*) FROM imported_contacts i WHERE i.owner_id = contact_totals.owner_id);

-- An upsert that updates instead of inserting fires no AFTER INSERT trigger: only new rows count.
CREATE TRIGGER owner_contacts_counted AFTER INSERT ON owner_contacts BEGIN
  INSERT OR IGNORE INTO contact_totals (owner_id) VALUES (new.owner_id);
  UPDATE contact_totals SET from_events = from_events + 1 WHERE owner_id = new.owner_id;
END;
CREATE TRIGGER owner_contacts_uncounted AFTER DELETE ON owner_contacts BEGIN
  UPDATE contact_totals SET from_events = from_events - 1 WHERE owner_id = old.owner_id;
END;
CREATE TRIGGER imported_contacts_counted AFTER INSERT ON imported_contacts BEGIN
  INSERT OR IGNORE INTO contact_totals (owner_id) VALUES (new.owner_id);
  UPDATE contact_totals SET imported = imported + 1 WHERE owner_id = new.owner_id;
END;
CREATE TRIGGER imported_contacts_uncounted AFTER DELETE ON imported_contacts BEGIN
  UPDATE contact_totals SET imported = imported - 1 WHERE owner_id = old.owner_id;
END;
