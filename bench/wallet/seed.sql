-- The wallet benchmark's data set, written straight into a migrated, empty database by bulk
-- statements (the same text runs on SQLite and PostgreSQL). run.sh replaces @EARNINGS@ (each a
-- sale of three ledger entries; half of them also released, two entries more) and @NOW@. The
-- organiser who signs in owns them all; the balances are summed from the entries.
BEGIN;

INSERT INTO users (phone_number, first_name, last_name, user_name, created_at, updated_at)
  VALUES ('+15550100100', 'Bench', 'Organiser', 'bench_organiser', @NOW@, @NOW@);

INSERT INTO events (owner_id, name, start_at, media_key, status, is_public, is_paid, door_cover_cents, created_at,
                    updated_at)
  SELECT id, 'Bench night', @NOW@, 'bench-wallet-night', 'published', 1, 1, 2500, @NOW@, @NOW@
  FROM users WHERE phone_number = '+15550100100';

INSERT INTO wallet_earnings (user_id, event_id, event_name, gross_cents, fee_cents, net_cents, status, available_at,
                             created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < @EARNINGS@)
  SELECT e.owner_id, e.id, e.name, 2500, 155, 2345, CASE WHEN i % 2 = 0 THEN 'transferred' ELSE 'pending' END,
         @NOW@ - i * 1000, @NOW@ - i * 60000, @NOW@ - i * 60000
  FROM n, events e;

INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)
  SELECT user_id, 'sale', 'sales', -gross_cents, id, created_at FROM wallet_earnings;
INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)
  SELECT user_id, 'sale', 'fees', fee_cents, id, created_at FROM wallet_earnings;
INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)
  SELECT user_id, 'sale', 'pending', net_cents, id, created_at FROM wallet_earnings;
INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)
  SELECT user_id, 'release', 'pending', -net_cents, id, available_at FROM wallet_earnings WHERE status = 'transferred';
INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)
  SELECT user_id, 'release', 'available', net_cents, id, available_at FROM wallet_earnings WHERE status = 'transferred';

INSERT INTO wallet_balances (user_id, sales, fees, pending, available, in_transit, paid_out, earning_count, payout_count)
  SELECT l.user_id,
         SUM(CASE WHEN l.account = 'sales' THEN l.amount_cents ELSE 0 END),
         SUM(CASE WHEN l.account = 'fees' THEN l.amount_cents ELSE 0 END),
         SUM(CASE WHEN l.account = 'pending' THEN l.amount_cents ELSE 0 END),
         SUM(CASE WHEN l.account = 'available' THEN l.amount_cents ELSE 0 END),
         0, 0, (SELECT COUNT(*) FROM wallet_earnings w WHERE w.user_id = l.user_id), 0
  FROM ledger_entries l GROUP BY l.user_id;

COMMIT;
