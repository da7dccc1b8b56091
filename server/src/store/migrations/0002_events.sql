-- Venues, events, attendees, contacts, link views, ticket orders and the roll-ups that the
-- analytics read. Timestamps are milliseconds since the epoch; money is integer cents; flags 0/1.
CREATE TABLE venues (
  id {{id}},
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  address TEXT,
  city TEXT,
  state TEXT,
  description TEXT,
  -- Unguessable part of the generated logo's address, so a picture link names no venue id.
  media_key TEXT NOT NULL UNIQUE,
  follower_count BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX venues_owner ON venues (owner_id);

CREATE TABLE events (
  id {{id}},
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  venue_id BIGINT REFERENCES venues (id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  description TEXT,
  start_at BIGINT NOT NULL,
  end_at BIGINT,
  location TEXT,
  media_key TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL DEFAULT 'draft'
    CHECK (status IN ('draft', 'published', 'active', 'finished', 'cancelled')),
  is_public INTEGER NOT NULL DEFAULT 1,
  is_paid INTEGER NOT NULL DEFAULT 0,
  max_capacity BIGINT NOT NULL DEFAULT 0,
  door_cover_cents BIGINT NOT NULL DEFAULT 0,
  -- Lifetime counters kept with every write, so the marketing statistics read one row.
  attendee_count BIGINT NOT NULL DEFAULT 0,
  view_count BIGINT NOT NULL DEFAULT 0,
  visitor_count BIGINT NOT NULL DEFAULT 0,
  check_in_count BIGINT NOT NULL DEFAULT 0,
  last_sale_at BIGINT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX events_owner_start ON events (owner_id, start_at);
CREATE INDEX events_owner_created ON events (owner_id, created_at);
CREATE INDEX events_venue ON events (venue_id, start_at);

CREATE TABLE attendees (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('signed_up', 'confirmed', 'verified', 'pending', 'requested',
                                         'checked_in', 'rejected', 'cancelled_attendee', 'no_show')),
  -- Ticket tiers as a JSON array of texts.
  tags TEXT NOT NULL DEFAULT '[]',
  created_at BIGINT NOT NULL,
  checked_in_at BIGINT,
  UNIQUE (event_id, user_id)
);
CREATE INDEX attendees_event_joined ON attendees (event_id, created_at, id);
CREATE INDEX attendees_event_status_joined ON attendees (event_id, status, created_at, id);
CREATE INDEX attendees_user ON attendees (user_id);

-- Attendees per event and status, so totals and statistics never count rows.
CREATE TABLE attendee_status_counts (
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  attendees BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (event_id, status)
);

-- Everyone who joined any of an organiser's events, kept as attendees are written.
CREATE TABLE owner_contacts (
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  event_count BIGINT NOT NULL DEFAULT 0,
  first_seen_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL,
  PRIMARY KEY (owner_id, user_id)
);
CREATE INDEX owner_contacts_recent ON owner_contacts (owner_id, last_seen_at, user_id);

CREATE TABLE link_views (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  visitor_id TEXT NOT NULL,
  viewed_at BIGINT NOT NULL
);
CREATE INDEX link_views_event ON link_views (event_id, viewed_at);

-- Views accepted per client address and minute: the public view endpoint's throttle.
CREATE TABLE link_view_throttle (
  client_address TEXT NOT NULL,
  window_start BIGINT NOT NULL,
  hits BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (client_address, window_start)
);

CREATE TABLE orders (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  buyer_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  quantity BIGINT NOT NULL CHECK (quantity > 0),
  gross_cents BIGINT NOT NULL CHECK (gross_cents >= 0),
  fee_cents BIGINT NOT NULL CHECK (fee_cents >= 0),
  net_cents BIGINT NOT NULL,
  status TEXT NOT NULL DEFAULT 'paid' CHECK (status IN ('paid', 'refunded')),
  created_at BIGINT NOT NULL
);
CREATE INDEX orders_event ON orders (event_id, created_at);
CREATE INDEX orders_buyer ON orders (buyer_id);

-- Activity per scope (1: one event, 2: all events of one owner), grain (1: hour, 2: UTC day) and
-- bucket start. Reads sum at most a year of days, never raw rows.
CREATE TABLE rollups (
  scope INTEGER NOT NULL,
  scope_id BIGINT NOT NULL,
  grain INTEGER NOT NULL,
  bucket_start BIGINT NOT NULL,
  views BIGINT NOT NULL DEFAULT 0,
  rsvps BIGINT NOT NULL DEFAULT 0,
  check_ins BIGINT NOT NULL DEFAULT 0,
  gross_cents BIGINT NOT NULL DEFAULT 0,
  fee_cents BIGINT NOT NULL DEFAULT 0,
  net_cents BIGINT NOT NULL DEFAULT 0,
  transactions BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (scope, scope_id, grain, bucket_start)
);

-- Distinct-visitor sketches (HyperLogLog, text-encoded) per scope, grain and bucket. Hourly ones
-- are kept only for the last two days, as only the one-day range reads them.
CREATE TABLE visitor_sketches (
  scope INTEGER NOT NULL,
  scope_id BIGINT NOT NULL,
  grain INTEGER NOT NULL,
  bucket_start BIGINT NOT NULL,
  registers TEXT NOT NULL,
  PRIMARY KEY (scope, scope_id, grain, bucket_start)
);

-- The hour of each visitor's latest view per scope, and how many visitors were last seen in each
-- hour. Ranges end now, so the distinct visitors of a range are those last seen since its start:
-- an exact count from at most a year of hourly counters.
CREATE TABLE scope_visitors (
  scope INTEGER NOT NULL,
  scope_id BIGINT NOT NULL,
  visitor_id TEXT NOT NULL,
  last_seen_hour BIGINT NOT NULL,
  PRIMARY KEY (scope, scope_id, visitor_id)
);
CREATE TABLE visitor_recency (
  scope INTEGER NOT NULL,
  scope_id BIGINT NOT NULL,
  hour_start BIGINT NOT NULL,
  visitors BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (scope, scope_id, hour_start)
);
