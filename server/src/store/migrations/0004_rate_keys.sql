-- One row per throttled key (a phone number, a client address): a write transaction that counts
-- against a key first upserts its row, which holds that row's lock until commit, so requests for
-- one key take turns while requests for different keys run side by side, across instances.
CREATE TABLE rate_keys (
  rate_key TEXT PRIMARY KEY,
  touched_at BIGINT NOT NULL
);
CREATE INDEX rate_keys_touched ON rate_keys (touched_at);
