-- Attendee search: every user's names and user name as one lower-case text, read through the view
-- user_search (user_id, name) as on SQLite. lower() under the "C" collation folds ASCII letters only,
-- exactly as SQLite's lower() and LIKE do, so a search finds the same rows on both databases. The
-- trigram index on the same expression answers LIKE '%text%' without reading every user; pg_trgm
-- is a trusted extension, which the database owner may create.
CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE VIEW user_search AS
  SELECT id AS user_id,
         lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, '')) COLLATE "C")
           AS name
  FROM users;

CREATE INDEX users_search_trigrams ON users USING gin (
  lower((COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, '')) COLLATE "C")
  gin_trgm_ops);
