-- The inbox benchmark's data set, written straight into a migrated, empty database by bulk
-- statements (the same text runs on SQLite and PostgreSQL). run.sh replaces the @NAME@ numbers:
-- @USERS@ people, @CONVERSATIONS@ conversations (one in ten a group of four, the rest direct
-- pairs), @MESSAGES@ messages spread evenly over them over the last days, and the reader who signs
-- in a member of @READER_CONVERSATIONS@ of them with a few unread in each.
BEGIN;

INSERT INTO users (phone_number, first_name, last_name, user_name, created_at, updated_at)
  VALUES ('+15550100100', 'Bench', 'Reader', 'bench_reader', @NOW@, @NOW@);

INSERT INTO users (phone_number, first_name, last_name, user_name, is_verified, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @USERS@)
  SELECT '+1' || (2000000000 + i), 'First' || i, 'Last' || i, 'person_' || i,
         CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END, @NOW@ - i * 1000, @NOW@ - i * 1000
  FROM n;

INSERT INTO conversations (type, name, created_by, direct_key, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @CONVERSATIONS@)
  SELECT CASE WHEN i % 10 = 0 THEN 'group' ELSE 'direct' END,
         CASE WHEN i % 10 = 0 THEN 'Group ' || i ELSE NULL END,
         @BASE@ + 2 + (i % @USERS@),
         CASE WHEN i % 10 = 0 THEN NULL ELSE 'bench-' || i END,
         @NOW@ - 2592000000
  FROM n;

-- Conversation i (counted from the first id) holds person i and person i + USERS/2; the reader takes
-- the second seat in the first READER_CONVERSATIONS; groups add two more people.
INSERT INTO conversation_members (conversation_id, user_id, joined_at, unread_count)
  SELECT c.id, @BASE@ + 2 + ((c.id - f.first) % @USERS@), c.created_at, 0
  FROM conversations c, (SELECT MIN(id) AS first FROM conversations) f;
INSERT INTO conversation_members (conversation_id, user_id, joined_at, unread_count, is_pinned)
  SELECT c.id,
         CASE WHEN c.id - f.first < @READER_CONVERSATIONS@ THEN @BASE@ + 1
              ELSE @BASE@ + 2 + ((c.id - f.first + @USERS@ / 2) % @USERS@) END,
         c.created_at,
         CASE WHEN c.id - f.first < @READER_CONVERSATIONS@ THEN (c.id - f.first) % 7 ELSE 0 END,
         CASE WHEN c.id - f.first < 3 THEN 1 ELSE 0 END
  FROM conversations c, (SELECT MIN(id) AS first FROM conversations) f
  -- SQLite reads an ON right after the FROM list as a join constraint; the WHERE ends the list.
  WHERE 1 = 1
  ON CONFLICT (conversation_id, user_id) DO NOTHING;
INSERT INTO conversation_members (conversation_id, user_id, joined_at, unread_count)
  SELECT c.id, @BASE@ + 2 + ((c.id - f.first + k.k * 101) % @USERS@), c.created_at, 0
  FROM conversations c, (SELECT MIN(id) AS first FROM conversations) f,
       (SELECT 1 AS k UNION ALL SELECT 2) k
  WHERE c.type = 'group'
  ON CONFLICT (conversation_id, user_id) DO NOTHING;

-- Message n goes to conversation n mod CONVERSATIONS, one second after message n - 1.
INSERT INTO messages (conversation_id, sender_id, type, text, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(0 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @MESSAGES@ - 1)
  SELECT f.first + (n.i % @CONVERSATIONS@),
         @BASE@ + 2 + ((n.i % @CONVERSATIONS@) % @USERS@),
         'text',
         'Message ' || n.i || ': see you at the door, the list is up to date.',
         @NOW@ - (@MESSAGES@ - n.i) * 1000
  FROM n, (SELECT MIN(id) AS first FROM conversations) f;

-- The figures the service keeps with every message, set once from the rows.
UPDATE conversations SET
  last_message_id = (SELECT MAX(m.id) FROM messages m WHERE m.conversation_id = conversations.id),
  last_message_at = (SELECT MAX(m.created_at) FROM messages m WHERE m.conversation_id = conversations.id);
UPDATE conversations SET
  last_message_preview = (SELECT m.text FROM messages m WHERE m.id = conversations.last_message_id);

COMMIT;
