-- A rotated refresh token remembers its successor (by hash, and sealed under the old token for the
-- one replay its holder may make within the grace), and when that replay happened.
ALTER TABLE refresh_tokens ADD COLUMN successor_hash TEXT;
ALTER TABLE refresh_tokens ADD COLUMN successor_sealed TEXT;
ALTER TABLE refresh_tokens ADD COLUMN replayed_at BIGINT;

-- The pruning job finds what has expired through these.
CREATE INDEX otp_codes_created ON otp_codes (created_at);
CREATE INDEX access_tokens_expiry ON access_tokens (expires_at);
CREATE INDEX refresh_tokens_expiry ON refresh_tokens (expires_at);
CREATE INDEX refresh_tokens_sealed ON refresh_tokens (rotated_at) WHERE successor_sealed IS NOT NULL;
CREATE INDEX sessions_last_used ON sessions (last_used_at);
CREATE INDEX link_view_throttle_window ON link_view_throttle (window_start);
