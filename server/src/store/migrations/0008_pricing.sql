-- Ticket tiers with their pricing rules, and promo codes, per event. A tier that has sold tickets
-- is never removed: a delete stamps deleted_at, which takes it off sale and out of the list while
-- its orders (and the revenue they carry) keep pointing at it.
CREATE TABLE ticket_tiers (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  price_cents BIGINT NOT NULL DEFAULT 0 CHECK (price_cents >= 0),
  -- NULL: no limit.
  capacity BIGINT CHECK (capacity IS NULL OR capacity > 0),
  is_active INTEGER NOT NULL DEFAULT 1,
  deleted_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX ticket_tiers_event ON ticket_tiers (event_id, deleted_at, id);

-- A price that applies to a tier for a while (early bird, last minute).
CREATE TABLE pricing_rules (
  id {{id}},
  tier_id BIGINT NOT NULL REFERENCES ticket_tiers (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  price_cents BIGINT NOT NULL CHECK (price_cents >= 0),
  starts_at BIGINT,
  ends_at BIGINT,
  created_at BIGINT NOT NULL,
  CHECK (starts_at IS NULL OR ends_at IS NULL OR ends_at > starts_at)
);
CREATE INDEX pricing_rules_tier ON pricing_rules (tier_id, id);

-- Which tier an order bought; NULL for door sales at the event's cover charge.
ALTER TABLE orders ADD COLUMN tier_id BIGINT REFERENCES ticket_tiers (id) ON DELETE SET NULL;
CREATE INDEX orders_tier ON orders (tier_id);

CREATE TABLE promo_codes (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  discount_type TEXT NOT NULL CHECK (discount_type IN ('percentage', 'fixed')),
  discount_value BIGINT NOT NULL CHECK (discount_value > 0),
  -- NULL: no limit. A redemption is a conditional UPDATE bounded by max_uses, and the CHECK holds it.
  max_uses BIGINT CHECK (max_uses IS NULL OR max_uses > 0),
  used_count BIGINT NOT NULL DEFAULT 0 CHECK (used_count >= 0 AND (max_uses IS NULL OR used_count <= max_uses)),
  is_active INTEGER NOT NULL DEFAULT 1,
  is_public INTEGER NOT NULL DEFAULT 0,
  expires_at BIGINT,
  created_at BIGINT NOT NULL,
  CHECK (discount_type <> 'percentage' OR discount_value <= 100)
);
-- Buyers type codes in any case, so "SUMMER" and "summer" are the same code of an event.
CREATE UNIQUE INDEX promo_codes_event_code ON promo_codes (event_id, lower(code));
