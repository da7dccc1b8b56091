-- @USERS@ people who signed up over the last year, with names, user names and phones to search,
-- some blocked and some verified, and the administrator who reads the console. The same statement
-- runs on SQLite and on PostgreSQL; the platform counters follow through their triggers.
INSERT INTO users (phone_number, first_name, last_name, user_name, role, status, is_verified, created_at,
                   updated_at)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @USERS@)
SELECT '+1666' || (1000000 + i), 'Bench', 'Person' || i, 'bench_user' || i, 'user',
       CASE WHEN i % 97 = 0 THEN 'blocked' ELSE 'active' END, CASE WHEN i % 13 = 0 THEN 1 ELSE 0 END,
       @NOW@ - i * CAST(315000 AS BIGINT), @NOW@ - i * CAST(315000 AS BIGINT)
FROM n;
INSERT INTO users (phone_number, first_name, last_name, user_name, role, created_at, updated_at)
VALUES ('+15550100999', 'Admin', 'Bench', 'bench_admin', 'admin', @NOW@, @NOW@);
