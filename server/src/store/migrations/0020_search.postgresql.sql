-- The word index over search_documents: a generated tsvector under a GIN index. Queries read it
-- as the table-valued search_fts(query), where query is folded words, each optionally followed by
-- "*" for a prefix, exactly as SQLite's FTS5 table of that name reads it. The words are folded
-- already, so the 'simple' configuration only splits them.
ALTER TABLE search_documents ADD COLUMN words_vector tsvector
  GENERATED ALWAYS AS (to_tsvector('simple', words)) STORED;
CREATE INDEX search_documents_words ON search_documents USING gin (words_vector);

CREATE FUNCTION search_fts(query TEXT) RETURNS TABLE (rowid BIGINT) LANGUAGE sql STABLE AS $$
  SELECT id FROM search_documents
  WHERE words_vector @@ to_tsquery('simple', replace(replace(query, '*', ':*'), ' ', ' & '))
$$;

-- Every searchable row that exists or changes waits in search_queue for the server to fold it.
INSERT INTO search_queue (kind, ref_id) SELECT 'person', id FROM users;
INSERT INTO search_queue (kind, ref_id) SELECT 'venue', id FROM venues;
INSERT INTO search_queue (kind, ref_id) SELECT 'event', id FROM events;

CREATE FUNCTION queue_search_document() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    INSERT INTO search_queue (kind, ref_id) VALUES (TG_ARGV[0], OLD.id) ON CONFLICT DO NOTHING;
  ELSE
    INSERT INTO search_queue (kind, ref_id) VALUES (TG_ARGV[0], NEW.id) ON CONFLICT DO NOTHING;
  END IF;
  RETURN NULL;
END
$$;

CREATE TRIGGER search_queue_user_insert AFTER INSERT OR DELETE ON users
  FOR EACH ROW EXECUTE FUNCTION queue_search_document('person');
CREATE TRIGGER search_queue_user_update AFTER UPDATE OF first_name, last_name, user_name ON users
  FOR EACH ROW EXECUTE FUNCTION queue_search_document('person');
CREATE TRIGGER search_queue_venue_insert AFTER INSERT OR DELETE ON venues
  FOR EACH ROW EXECUTE FUNCTION queue_search_document('venue');
CREATE TRIGGER search_queue_venue_update AFTER UPDATE OF name, city, state ON venues
  FOR EACH ROW EXECUTE FUNCTION queue_search_document('venue');
CREATE TRIGGER search_queue_event_insert AFTER INSERT OR DELETE ON events
  FOR EACH ROW EXECUTE FUNCTION queue_search_document('event');
CREATE TRIGGER search_queue_event_update AFTER UPDATE OF name, location ON events
  FOR EACH ROW EXECUTE FUNCTION queue_search_document('event');
