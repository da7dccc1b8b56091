-- The feed benchmark's data set, written straight into a migrated, empty database by bulk
-- statements (the same text runs on SQLite and PostgreSQL). run.sh replaces the @NAME@ numbers:
-- @USERS@ people, @POSTS@ posts over the last 180 days (each person the author of POSTS/USERS of
-- them), 10 follows per person, @READER_FOLLOWS@ follows for the reader who signs in, 2,000 events
-- at 200 venues with a tenth of the posts attached to them, and the reader registered for 20
-- events and following 5 venues. Like and comment counts are synthetic; the reader's own likes are
-- real rows.
BEGIN;

INSERT INTO users (phone_number, first_name, last_name, user_name, created_at, updated_at)
  VALUES ('+15550100100', 'Bench', 'Reader', 'bench_reader', @NOW@, @NOW@);

INSERT INTO users (phone_number, first_name, last_name, user_name, is_verified, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @USERS@)
  SELECT '+1' || (2000000000 + i), 'First' || i, 'Last' || i, 'person_' || i,
         CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END, @NOW@ - i * 1000, @NOW@ - i * 1000
  FROM n;

INSERT INTO venues (owner_id, name, media_key, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < 200)
  SELECT @BASE@ + 1 + i, 'Venue ' || i, 'bench-venue-' || i, @NOW@ FROM n;

INSERT INTO events (owner_id, venue_id, name, start_at, media_key, status, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(0 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
  SELECT @BASE@ + 2 + ((i * 37) % @USERS@), (SELECT MIN(id) FROM venues) + (i % 200), 'Event ' || i,
         @NOW@ + ((i % 120) - 60) * 86400000, 'bench-event-' || i, 'published', @NOW@, @NOW@
  FROM n;

INSERT INTO posts (author_id, event_id, text, is_public, like_count, comment_count, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @POSTS@)
  SELECT @BASE@ + 2 + ((i * 7919) % @USERS@),
         CASE WHEN i % 10 = 0 THEN (SELECT MIN(id) FROM events) + ((i / 10) * 7) % 2000 ELSE NULL END,
         'Post ' || i || ': what a night, and the next one is already on the calendar.',
         CASE WHEN i % 10 = 7 THEN 0 ELSE 1 END,
         ((i * 131) % 100) * ((i * 17) % 100) / 500,
         (i * 71) % 7,
         @NOW@ - ((i * 829459) % 15552000) * 1000 - (i % 1000)
  FROM n;

INSERT INTO follows (follower_id, followee_id, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @READER_FOLLOWS@)
  SELECT @BASE@ + 1, @BASE@ + 2 + ((i * 97) % @USERS@), @NOW@ - i * 60000 FROM n;

INSERT INTO follows (follower_id, followee_id, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(0 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @USERS@ * 10 - 1)
  SELECT @BASE@ + 2 + i / 10, @BASE@ + 2 + ((i * 7793 + 13) % @USERS@), @NOW@ - (i % 100000) * 1000 FROM n
  WHERE i / 10 <> (i * 7793 + 13) % @USERS@
  ON CONFLICT (follower_id, followee_id) DO NOTHING;

INSERT INTO venue_follows (user_id, venue_id, created_at)
  SELECT @BASE@ + 1, id, @NOW@ FROM venues WHERE id % 40 = 3;

INSERT INTO attendees (event_id, user_id, status, created_at)
  SELECT id, @BASE@ + 1, 'confirmed', @NOW@ FROM events WHERE id % 100 = 7;

INSERT INTO post_likes (post_id, user_id, created_at)
  SELECT id, @BASE@ + 1, @NOW@ FROM posts WHERE id % 200 = 0;

-- The counters the service keeps with every write, set once from the rows.
UPDATE users SET
  follower_count = (SELECT COUNT(*) FROM follows f WHERE f.followee_id = users.id),
  following_count = (SELECT COUNT(*) FROM follows f WHERE f.follower_id = users.id)
                    + (SELECT COUNT(*) FROM venue_follows v WHERE v.user_id = users.id),
  last_post_at = (SELECT p.created_at FROM posts p WHERE p.author_id = users.id
                  ORDER BY p.created_at DESC, p.id DESC LIMIT 1),
  last_post_id = (SELECT p.id FROM posts p WHERE p.author_id = users.id
                  ORDER BY p.created_at DESC, p.id DESC LIMIT 1);
UPDATE venues SET follower_count = (SELECT COUNT(*) FROM venue_follows v WHERE v.venue_id = venues.id);
UPDATE events SET attendee_count = (SELECT COUNT(*) FROM attendees a WHERE a.event_id = events.id);

COMMIT;
ANALYZE;
