-- Orders are paid only when the payment service captures their money. An order starts 'pending'
-- and holds its seats until it is paid, its payment fails, or its time to pay runs out; only then
-- does its money reach the ledger. The status moves are the ones orders/order_status.cpp allows.
ALTER TABLE orders DROP CONSTRAINT orders_status_check;
ALTER TABLE orders ADD CONSTRAINT orders_status_check
  CHECK (status IN ('pending', 'paid', 'failed', 'expired', 'refunded'));
ALTER TABLE orders ALTER COLUMN status SET DEFAULT 'pending';

-- The reference the order's payment carries at the payment service, unique per order.
ALTER TABLE orders ADD COLUMN payment_reference TEXT;
-- Until when a pending order holds its seats.
ALTER TABLE orders ADD COLUMN expires_at BIGINT;
-- When the payment service confirmed the capture: the moment of the sale for the ledger.
ALTER TABLE orders ADD COLUMN captured_at BIGINT;
-- The event's end as it stood when the order was placed: the hold counts from it, whatever the
-- end is moved to later.
ALTER TABLE orders ADD COLUMN event_end_at BIGINT;
ALTER TABLE orders ADD COLUMN failure_message TEXT;
ALTER TABLE orders ADD COLUMN updated_at BIGINT;
-- Orders from before payments were captured were recorded as paid when placed.
UPDATE orders SET updated_at = orders.created_at, captured_at = orders.created_at, event_end_at = e.end_at
  FROM events e WHERE e.id = orders.event_id;
CREATE UNIQUE INDEX orders_payment_reference ON orders (payment_reference);
-- The expiry sweep reads only the orders still waiting for their money.
CREATE INDEX orders_awaiting_payment ON orders (expires_at) WHERE status = 'pending';

-- The built-in payment service's record of each payment it was asked for, by reference: a second
-- request for the same payment answers the first outcome instead of charging again.
CREATE TABLE local_card_charges (
  reference TEXT PRIMARY KEY,
  amount_cents BIGINT NOT NULL CHECK (amount_cents >= 0),
  status TEXT NOT NULL CHECK (status IN ('captured', 'declined', 'refunded')),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);

-- One request per Idempotency-Key and caller: the fingerprint of the request that first used the
-- key (method, path, body) and the answer it got, which a retry receives again.
CREATE TABLE idempotent_requests (
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  idempotency_key TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  answer_status INTEGER NOT NULL DEFAULT 0,
  answer_body TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, idempotency_key)
);
-- Keys are kept for a month (maintenance/pruning.cpp), the oldest first.
CREATE INDEX idempotent_requests_age ON idempotent_requests (created_at);
