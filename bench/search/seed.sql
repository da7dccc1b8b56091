-- The search benchmark's data set, written straight into a migrated, empty database by bulk
-- statements (the same text runs on SQLite and PostgreSQL). run.sh replaces the @NAME@ numbers:
-- @USERS@ people named from 40 first names and 50 last names (some accented, some in other
-- scripts), @VENUES@ venues and @EVENTS@ events (one in ten private) named from word lists, the
-- reader who signs in following 200 people and holding @NOTIFICATIONS@ notifications.
BEGIN;

INSERT INTO users (phone_number, first_name, last_name, user_name, created_at, updated_at)
  VALUES ('+15550100100', 'Bench', 'Reader', 'bench_reader', @NOW@, @NOW@);

INSERT INTO users (phone_number, first_name, last_name, user_name, follower_count, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @USERS@),
  firsts(k, name) AS (VALUES (0, 'Ana'), (1, 'Zoë'), (2, 'José'), (3, 'Chloé'), (4, 'Björn'), (5, 'Liam'),
    (6, 'Noah'), (7, 'Emma'), (8, 'Olivia'), (9, 'Mia'), (10, 'Lucas'), (11, 'Amara'), (12, 'Ethan'),
    (13, 'Isla'), (14, 'Mateo'), (15, 'Leo'), (16, 'Nora'), (17, 'Kai'), (18, 'Aria'), (19, 'Omar'),
    (20, 'Priya'), (21, 'Diego'), (22, 'Hana'), (23, 'Theo'), (24, 'Ruby'), (25, 'Jonah'), (26, 'Sofia'),
    (27, 'Malik'), (28, 'Grace'), (29, 'Felix'), (30, 'Анна'), (31, 'Ζωή'), (32, '美咲'), (33, 'Hugo'),
    (34, 'Iris'), (35, 'Ezra'), (36, 'Maya'), (37, 'Jin'), (38, 'Lena'), (39, 'Oscar')),
  lasts(k, name) AS (VALUES (0, 'Martin'), (1, 'Núñez'), (2, 'Dubois'), (3, 'Ångström'), (4, 'Müller'),
    (5, 'Carter'), (6, 'Nguyen'), (7, 'Okafor'), (8, 'Silva'), (9, 'Kim'), (10, 'Patel'), (11, 'Garcia'),
    (12, 'Rossi'), (13, 'Schmidt'), (14, 'Haddad'), (15, 'Novak'), (16, 'Brooks'), (17, 'Tanaka'),
    (18, 'Murphy'), (19, 'Alvarez'), (20, 'Cohen'), (21, 'Иванова'), (22, 'Mensah'), (23, 'Lindqvist'),
    (24, 'Park'), (25, 'Reyes'), (26, 'Walsh'), (27, 'Bauer'), (28, 'Costa'), (29, 'Adeyemi'),
    (30, 'Fischer'), (31, 'Morales'), (32, 'Sato'), (33, 'Bennett'), (34, 'Khan'), (35, 'Larsen'),
    (36, 'Moreau'), (37, 'Owens'), (38, 'Petrov'), (39, 'Quinn'), (40, 'Rahman'), (41, 'Santos'),
    (42, 'Turner'), (43, 'Vega'), (44, 'Παπαδοπούλου'), (45, '田中'), (46, 'Yilmaz'), (47, 'Çelik'),
    (48, 'Øster'), (49, 'Ward'))
  SELECT '+1' || (2000000000 + i), f.name, l.name, 'person_' || i, i % 97, @NOW@ - i * 1000, @NOW@ - i * 1000
  FROM n JOIN firsts f ON f.k = n.i % 40 JOIN lasts l ON l.k = (n.i / 40) % 50;

INSERT INTO venues (owner_id, name, address, city, state, media_key, follower_count, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @VENUES@),
  words(k, word) AS (VALUES (0, 'Blue'), (1, 'Harbor'), (2, 'Velvet'), (3, 'Skyline'), (4, 'Luna'),
    (5, 'Golden'), (6, 'Electric'), (7, 'Garden'), (8, 'Neon'), (9, 'Crystal'), (10, 'Copper'),
    (11, 'Café'), (12, 'Zürich'), (13, 'Echo'), (14, 'Royal'), (15, 'Union'), (16, 'Paper'), (17, 'Iron'),
    (18, 'Silver'), (19, 'Maple')),
  kinds(k, kind) AS (VALUES (0, 'Room'), (1, 'Hall'), (2, 'Rooftop'), (3, 'Warehouse'), (4, 'Lounge'),
    (5, 'Club'), (6, 'Theatre'), (7, 'Garden'), (8, 'Bar'), (9, 'Studio')),
  cities(k, city) AS (VALUES (0, 'New York'), (1, 'Brooklyn'), (2, 'Jersey City'), (3, 'Montréal'),
    (4, 'São Paulo'), (5, 'Köln'), (6, 'Zürich'), (7, 'Chicago'))
  SELECT @BASE@ + 2 + (n.i % @USERS@), w.word || ' ' || k.kind || ' ' || n.i, n.i || ' Main St', c.city, 'NY',
         'bench-venue-' || n.i, n.i % 211, @NOW@
  FROM n JOIN words w ON w.k = n.i % 20 JOIN kinds k ON k.k = (n.i / 20) % 10 JOIN cities c ON c.k = n.i % 8;

INSERT INTO events (owner_id, venue_id, name, start_at, media_key, status, is_public, attendee_count, created_at,
                    updated_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @EVENTS@),
  adjectives(k, word) AS (VALUES (0, 'Midnight'), (1, 'Rooftop'), (2, 'Summer'), (3, 'Neon'), (4, 'Velvet'),
    (5, 'Deep'), (6, 'Silent'), (7, 'Latin'), (8, 'Indie'), (9, 'Retro'), (10, 'Garden'), (11, 'Harbor'),
    (12, 'Lunar'), (13, 'Spring'), (14, 'Open Air'), (15, 'Späti'), (16, 'Fête'), (17, 'Winter'),
    (18, 'Golden'), (19, 'Afrobeats')),
  nouns(k, word) AS (VALUES (0, 'Jazz Sessions'), (1, 'Social'), (2, 'Rave'), (3, 'Soul Revue'),
    (4, 'Gala'), (5, 'House Sundays'), (6, 'Disco'), (7, 'Showcase'), (8, 'Block Party'), (9, 'Cinema'),
    (10, 'Mixer'), (11, 'Masquerade'), (12, 'Festival'), (13, 'Lantern Night'), (14, 'Brunch'),
    (15, 'Comedy Night'), (16, 'Techno'), (17, 'Salsa'), (18, 'Vinyl Night'), (19, 'Karaoke'),
    (20, 'Tasting'), (21, 'Market'), (22, 'Soirée'), (23, 'Quiz'), (24, 'Poetry Slam'))
  SELECT @BASE@ + 2 + (n.i % @USERS@), @VENUE_BASE@ + 1 + (n.i % @VENUES@), a.word || ' ' || w.word || ' ' || n.i,
         @NOW@ + n.i * 60000, 'bench-event-' || n.i, 'published', CASE WHEN n.i % 10 = 7 THEN 0 ELSE 1 END,
         n.i % 500, @NOW@, @NOW@
  FROM n JOIN adjectives a ON a.k = n.i % 20 JOIN nouns w ON w.k = (n.i / 20) % 25;

-- The reader follows 200 people, so that closeness ranks some of them first.
INSERT INTO follows (follower_id, followee_id, created_at)
  SELECT @BASE@ + 1, id, @NOW@ FROM users WHERE id > @BASE@ + 1 AND id % 500 = 0;

INSERT INTO notifications (user_id, type, subject_kind, subject_id, title, body, is_read, created_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @NOTIFICATIONS@)
  SELECT @BASE@ + 1, 'like', 'post', i, 'Someone liked your post', '', CASE WHEN i % 3 = 0 THEN 0 ELSE 1 END,
         @NOW@ - i * 1000
  FROM n;
INSERT INTO notification_counts (user_id, unread)
  SELECT @BASE@ + 1, COUNT(*) FROM notifications WHERE user_id = @BASE@ + 1 AND is_read = 0;

COMMIT;
