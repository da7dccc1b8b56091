-- Contacts an organiser brought from other tools: people who need not have an account here. A
-- contact is known by its phone number (E.164) when it has one, else by its e-mail address
-- folded to lower case; importing the same person again fills in what was missing.
CREATE TABLE imported_contacts (
  id {{id}},
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  first_name TEXT,
  last_name TEXT,
  phone_number TEXT,
  email TEXT,
  email_key TEXT,
  created_at BIGINT NOT NULL,
  CHECK (phone_number IS NOT NULL OR email_key IS NOT NULL)
);
CREATE UNIQUE INDEX imported_contacts_phone_key ON imported_contacts (owner_id, phone_number);
CREATE UNIQUE INDEX imported_contacts_email_key ON imported_contacts (owner_id, email_key)
  WHERE phone_number IS NULL;
CREATE INDEX imported_contacts_recent ON imported_contacts (owner_id, created_at, id);

-- Contact search: names, user name, e-mail and phone as one lower-case text, in trigram indexes
-- that answer substring patterns without reading every row (as user_search does for names).
-- Queries read user_contact_search (user_id, text) and imported_contact_search (contact_id, text)
-- on both databases; PostgreSQL defines them as views over expression indexes.
CREATE VIRTUAL TABLE user_contact_search USING fts5(user_id UNINDEXED, text, tokenize = 'trigram');

INSERT INTO user_contact_search (rowid, user_id, text)
  SELECT id, id, lower(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, '')
    || ' ' || COALESCE(email, '') || ' ' || phone_number)
  FROM users;

CREATE TRIGGER user_contact_search_insert AFTER INSERT ON users BEGIN
  INSERT INTO user_contact_search (rowid, user_id, text) VALUES (new.id, new.id,
    lower(COALESCE(new.first_name, '') || ' ' || COALESCE(new.last_name, '') || ' ' || COALESCE(new.user_name, '')
      || ' ' || COALESCE(new.email, '') || ' ' || new.phone_number));
END;
CREATE TRIGGER user_contact_search_update AFTER UPDATE OF first_name, last_name, user_name, email, phone_number ON users
BEGIN
  UPDATE user_contact_search
    SET text = lower(COALESCE(new.first_name, '') || ' ' || COALESCE(new.last_name, '') || ' ' ||
      COALESCE(new.user_name, '') || ' ' || COALESCE(new.email, '') || ' ' || new.phone_number)
    WHERE rowid = new.id;
END;
CREATE TRIGGER user_contact_search_delete AFTER DELETE ON users BEGIN
  DELETE FROM user_contact_search WHERE rowid = old.id;
END;

CREATE VIRTUAL TABLE imported_contact_search USING fts5(contact_id UNINDEXED, text, tokenize = 'trigram');

CREATE TRIGGER imported_contact_search_insert AFTER INSERT ON imported_contacts BEGIN
  INSERT INTO imported_contact_search (rowid, contact_id, text) VALUES (new.id, new.id,
    lower(COALESCE(new.first_name, '') || ' ' || COALESCE(new.last_name, '') || ' ' || COALESCE(new.email, '')
      || ' ' || COALESCE(new.phone_number, '')));
END;
CREATE TRIGGER imported_contact_search_update AFTER UPDATE OF first_name, last_name, email, phone_number
  ON imported_contacts BEGIN
  UPDATE imported_contact_search
    SET text = lower(COALESCE(new.first_name, '') || ' ' || COALESCE(new.last_name, '') || ' ' ||
      COALESCE(new.email, '') || ' ' || COALESCE(new.phone_number, ''))
    WHERE rowid = new.id;
END;
CREATE TRIGGER imported_contact_search_delete AFTER DELETE ON imported_contacts BEGIN
  DELETE FROM imported_contact_search WHERE rowid = old.id;
END;
