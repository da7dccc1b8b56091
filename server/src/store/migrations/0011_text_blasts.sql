-- Text blasts: one row per blast with its counters, and one row per recipient carrying the text as
-- sent to that person and the state of its delivery, so that a restarted server carries on where
-- the last one stopped.
CREATE TABLE text_blasts (
  id {{id}},
  -- Whose audience it went to: the event's owner for an event blast, else the sender.
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  sent_by BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  -- NULL for a blast to all of the owner's contacts.
  event_id BIGINT REFERENCES events (id) ON DELETE CASCADE,
  audience TEXT NOT NULL,
  message TEXT NOT NULL,
  recipient_count BIGINT NOT NULL,
  opted_out_count BIGINT NOT NULL DEFAULT 0,
  delivered_count BIGINT NOT NULL DEFAULT 0,
  failed_count BIGINT NOT NULL DEFAULT 0,
  segment_count BIGINT NOT NULL,
  encoding TEXT NOT NULL CHECK (encoding IN ('gsm7', 'ucs2')),
  created_at BIGINT NOT NULL
);
CREATE INDEX text_blasts_owner ON text_blasts (owner_id, created_at);
CREATE INDEX text_blasts_event ON text_blasts (event_id, created_at);

-- attempt counts the claims of the row: a worker records an outcome only for the claim it holds,
-- so a worker that lost its lease cannot count a message twice.
CREATE TABLE blast_recipients (
  id {{id}},
  blast_id BIGINT NOT NULL REFERENCES text_blasts (id) ON DELETE CASCADE,
  owner_id BIGINT NOT NULL,
  phone_number TEXT NOT NULL,
  body TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('queued', 'sending', 'delivered', 'failed', 'opted_out')),
  attempt BIGINT NOT NULL DEFAULT 0,
  due_at BIGINT NOT NULL,
  finished_at BIGINT,
  last_error TEXT,
  UNIQUE (blast_id, phone_number)
);
-- Workers look for queued rows that are due and for sending rows whose lease ran out.
CREATE INDEX blast_recipients_due ON blast_recipients (state, due_at);
CREATE INDEX blast_recipients_phone ON blast_recipients (phone_number, id);

-- Numbers that answered STOP to an owner's messages; no blast of that owner goes to them.
CREATE TABLE sms_opt_outs (
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  phone_number TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (owner_id, phone_number)
);
