-- The word index over search_documents, kept in step by triggers. Queries read it as the
-- table-valued search_fts(query), where query is folded words, each optionally followed by "*"
-- for a prefix; PostgreSQL defines a function of the same name and meaning. The words are folded
-- already, so the tokenizer only splits on blanks and adds prefix indexes for short prefixes.
CREATE VIRTUAL TABLE search_fts USING fts5(words, content = 'search_documents', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 0', prefix = '2 3');

CREATE TRIGGER search_documents_insert AFTER INSERT ON search_documents BEGIN
  INSERT INTO search_fts (rowid, words) VALUES (new.id, new.words);
END;
CREATE TRIGGER search_documents_update AFTER UPDATE OF words ON search_documents BEGIN
  INSERT INTO search_fts (search_fts, rowid, words) VALUES ('delete', old.id, old.words);
  INSERT INTO search_fts (rowid, words) VALUES (new.id, new.words);
END;
CREATE TRIGGER search_documents_delete AFTER DELETE ON search_documents BEGIN
  INSERT INTO search_fts (search_fts, rowid, words) VALUES ('delete', old.id, old.words);
END;

-- Every searchable row that exists or changes waits in search_queue for the server to fold it.
INSERT INTO search_queue (kind, ref_id) SELECT 'person', id FROM users;
INSERT INTO search_queue (kind, ref_id) SELECT 'venue', id FROM venues;
INSERT INTO search_queue (kind, ref_id) SELECT 'event', id FROM events;

CREATE TRIGGER search_queue_user_insert AFTER INSERT ON users BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('person', new.id);
END;
CREATE TRIGGER search_queue_user_update AFTER UPDATE OF first_name, last_name, user_name ON users BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('person', new.id);
END;
CREATE TRIGGER search_queue_user_delete AFTER DELETE ON users BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('person', old.id);
END;
CREATE TRIGGER search_queue_venue_insert AFTER INSERT ON venues BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('venue', new.id);
END;
CREATE TRIGGER search_queue_venue_update AFTER UPDATE OF name, city, state ON venues BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('venue', new.id);
END;
CREATE TRIGGER search_queue_venue_delete AFTER DELETE ON venues BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('venue', old.id);
END;
CREATE TRIGGER search_queue_event_insert AFTER INSERT ON events BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('event', new.id);
END;
CREATE TRIGGER search_queue_event_update AFTER UPDATE OF name, location ON events BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('event', new.id);
END;
CREATE TRIGGER search_queue_event_delete AFTER DELETE ON events BEGIN
  INSERT OR IGNORE INTO search_queue (kind, ref_id) VALUES ('event', old.id);
END;
