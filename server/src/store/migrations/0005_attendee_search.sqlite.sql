-- Attendee search: every user's names and user name as one lower-case text (ASCII letters folded,
-- as lower() and LIKE fold them here), in a trigram index that answers substring patterns without
-- reading every row. Queries read user_search (user_id, name) on both databases; PostgreSQL defines
-- the same relation as a view over an expression index.
CREATE VIRTUAL TABLE user_search USING fts5(user_id UNINDEXED, name, tokenize = 'trigram');

INSERT INTO user_search (rowid, user_id, name)
  SELECT id, id, lower(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '') || ' ' || COALESCE(user_name, ''))
  FROM users;

-- The text follows the user row; the rowid is the user's id so that a change finds its entry.
CREATE TRIGGER user_search_insert AFTER INSERT ON users BEGIN
  INSERT INTO user_search (rowid, user_id, name) VALUES (new.id, new.id,
    lower(COALESCE(new.first_name, '') || ' ' || COALESCE(new.last_name, '') || ' ' || COALESCE(new.user_name, '')));
END;
CREATE TRIGGER user_search_update AFTER UPDATE OF first_name, last_name, user_name ON users BEGIN
  UPDATE user_search
    SET name = lower(COALESCE(new.first_name, '') || ' ' || COALESCE(new.last_name, '') || ' ' || COALESCE(new.user_name, ''))
    WHERE rowid = new.id;
END;
CREATE TRIGGER user_search_delete AFTER DELETE ON users BEGIN
  DELETE FROM user_search WHERE rowid = old.id;
END;
