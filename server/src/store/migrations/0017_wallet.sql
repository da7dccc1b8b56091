-- The organisers' money: a double-entry ledger, the earnings and payouts it records, and the
-- payment account that receives the payouts.

-- The organiser's account with the payment service, as the service last reported it.
CREATE TABLE payment_accounts (
  user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  provider_account_id TEXT NOT NULL UNIQUE,
  onboarding_status TEXT NOT NULL,
  charges_enabled INTEGER NOT NULL DEFAULT 0,
  payouts_enabled INTEGER NOT NULL DEFAULT 0,
  -- What the service still needs from the organiser, one item per line.
  currently_due TEXT NOT NULL DEFAULT '',
  -- When the local provider moves the onboarding on; NULL once it is done.
  next_step_at BIGINT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX payment_accounts_due ON payment_accounts (next_step_at);

-- Where payouts go: bank accounts and debit cards. At most one default per currency.
CREATE TABLE external_accounts (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('bank_account', 'card')),
  bank_name TEXT,
  brand TEXT,
  last4 TEXT NOT NULL,
  currency TEXT NOT NULL DEFAULT 'usd',
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX external_accounts_user ON external_accounts (user_id, id);
CREATE UNIQUE INDEX external_accounts_one_default ON external_accounts (user_id, currency) WHERE is_default = 1;

-- One paid order's money for its event's owner. Refunds keep the row (status 'refunded'), so the
-- history and the ledger entries that point at it stay whole even when the event goes.
CREATE TABLE wallet_earnings (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  order_id BIGINT UNIQUE REFERENCES orders (id) ON DELETE SET NULL,
  event_id BIGINT REFERENCES events (id) ON DELETE SET NULL,
  event_name TEXT NOT NULL,
  gross_cents BIGINT NOT NULL CHECK (gross_cents >= 0),
  fee_cents BIGINT NOT NULL CHECK (fee_cents >= 0),
  net_cents BIGINT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'transferred', 'refunded')),
  -- The end of the holding period: the money becomes available then.
  available_at BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX wallet_earnings_user ON wallet_earnings (user_id, created_at, id);
CREATE INDEX wallet_earnings_due ON wallet_earnings (status, available_at);

-- A payout asks for a key per request (the Idempotency-Key header): a retried request finds the
-- payout the first one made instead of paying twice.
CREATE TABLE payouts (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  amount_cents BIGINT NOT NULL CHECK (amount_cents > 0),
  currency TEXT NOT NULL DEFAULT 'usd',
  status TEXT NOT NULL CHECK (status IN ('pending', 'in_transit', 'paid', 'failed')),
  external_account_id BIGINT REFERENCES external_accounts (id) ON DELETE SET NULL,
  idempotency_key TEXT,
  failure_message TEXT,
  arrival_at BIGINT NOT NULL,
  -- When the payment service moves it on; NULL once paid or failed.
  next_step_at BIGINT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  UNIQUE (user_id, idempotency_key)
);
CREATE INDEX payouts_user ON payouts (user_id, created_at, id);
CREATE INDEX payouts_due ON payouts (next_step_at);

-- The ledger: every movement of money is a journal of entries that sum to zero. Accounts per
-- organiser: 'sales' (what buyers paid, negative), 'fees' (the platform's share), 'pending' (held),
-- 'available', 'in_transit' (a payout on its way) and 'paid_out' (arrived at the bank).
CREATE TABLE ledger_entries (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  journal TEXT NOT NULL,
  account TEXT NOT NULL CHECK (account IN ('sales', 'fees', 'pending', 'available', 'in_transit', 'paid_out')),
  amount_cents BIGINT NOT NULL,
  earning_id BIGINT REFERENCES wallet_earnings (id) ON DELETE CASCADE,
  payout_id BIGINT REFERENCES payouts (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL
);
CREATE INDEX ledger_entries_user ON ledger_entries (user_id, account);
CREATE INDEX ledger_entries_earning ON ledger_entries (earning_id);
CREATE INDEX ledger_entries_payout ON ledger_entries (payout_id);

-- The sums of each organiser's ledger accounts, changed by the same statement group that writes
-- the entries, so a balance is one row read. A payout's debit is a conditional update of this row.
CREATE TABLE wallet_balances (
  user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  sales BIGINT NOT NULL DEFAULT 0,
  fees BIGINT NOT NULL DEFAULT 0,
  pending BIGINT NOT NULL DEFAULT 0,
  available BIGINT NOT NULL DEFAULT 0,
  in_transit BIGINT NOT NULL DEFAULT 0,
  paid_out BIGINT NOT NULL DEFAULT 0,
  earning_count BIGINT NOT NULL DEFAULT 0,
  payout_count BIGINT NOT NULL DEFAULT 0
);
