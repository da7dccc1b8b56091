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

-- Contact search: names, user name, e-mail and phone as one lower-case text ("C" collation: ASCII
-- letters folded, as on SQLite), read through the views user_contact_search (user_id, text) and
-- imported_contact_search (contact_id, text). The trigram indexes on the same expressions answer
-- LIKE '%text%' without reading every row.
CREATE VIEW user_contact_search AS
  SELECT id AS user_id,
         lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, '') || ' ' ||
                COALESCE(email, '') || ' ' || phone_number) COLLATE "C") AS text
  FROM users;

CREATE INDEX users_contact_search_trigrams ON users USING gin (
  lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, '') || ' ' ||
         COALESCE(email, '') || ' ' || phone_number) COLLATE "C")
  gin_trgm_ops);

CREATE VIEW imported_contact_search AS
  SELECT id AS contact_id,
         lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(email, '') || ' ' ||
                COALESCE(phone_number, '')) COLLATE "C") AS text
  FROM imported_contacts;

CREATE INDEX imported_contacts_search_trigrams ON imported_contacts USING gin (
  lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(email, '') || ' ' ||
         COALESCE(phone_number, '')) COLLATE "C")
  gin_trgm_ops);
