-- BENCH_CONTACTS people who joined the organiser's events: users with a name, a phone and (for
-- most) an e-mail, and the organiser's contact rows, seen a minute apart. Portable SQL: the same
-- text runs on SQLite and PostgreSQL.
INSERT INTO users (phone_number, first_name, last_name, user_name, email, created_at, updated_at)
  VALUES ('@ORGANISER@', 'Bench', 'Organiser', 'bench_organiser', NULL, @NOW@, @NOW@);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @CONTACTS@)
INSERT INTO users (phone_number, first_name, last_name, user_name, email, created_at, updated_at)
  SELECT '+1556' || CAST(1000000 + i AS TEXT),
         CASE i % 8 WHEN 0 THEN 'Ada' WHEN 1 THEN 'Grace' WHEN 2 THEN 'Alan' WHEN 3 THEN 'Edsger'
                    WHEN 4 THEN 'Barbara' WHEN 5 THEN 'Donald' WHEN 6 THEN 'Frances' ELSE 'Ken' END,
         'Lastname' || CAST(i % 1000 AS TEXT),
         'guest_' || CAST(i AS TEXT),
         CASE WHEN i % 10 < 7 THEN 'guest' || CAST(i AS TEXT) || '@example.com' ELSE NULL END,
         @NOW@, @NOW@
  FROM n;

INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)
  SELECT o.id, u.id, 1 + u.id % 5, @NOW@ - u.id * 60000, @NOW@ - u.id * 60000
  FROM users u JOIN users o ON o.phone_number = '@ORGANISER@'
  WHERE u.phone_number LIKE '+1556%';
