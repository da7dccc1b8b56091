-- @RECIPIENTS@ people who came to one event of the organiser @OWNER@, each the organiser's contact.
-- Recursive counting keeps the script the same on SQLite and PostgreSQL.
INSERT INTO events (owner_id, name, start_at, media_key, status, created_at, updated_at)
  VALUES (@OWNER@, 'Bench Night', @NOW@, 'bench-blast-event', 'published', @NOW@, @NOW@);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @RECIPIENTS@)
INSERT INTO users (phone_number, first_name, last_name, created_at, updated_at)
  SELECT '+1666' || (1000000 + i), 'Guest' || i, NULL, @NOW@, @NOW@ FROM n;
INSERT INTO attendees (event_id, user_id, status, created_at)
  SELECT e.id, u.id, 'confirmed', @NOW@ FROM users u, events e
  WHERE u.phone_number LIKE '+1666%' AND e.media_key = 'bench-blast-event';
INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)
  SELECT @OWNER@, id, 1, @NOW@, @NOW@ FROM users WHERE phone_number LIKE '+1666%';
