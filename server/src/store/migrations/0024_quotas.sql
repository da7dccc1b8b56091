-- One row per attempt to set a password, kept for the per-user limit's window: hashing costs
-- 64 MiB and a noticeable share of a core, so one account may ask only a few times a minute.
-- Counting rows under the user's rate_keys lock holds the limit across instances.
CREATE TABLE password_attempts (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL
);
CREATE INDEX password_attempts_user ON password_attempts (user_id, created_at);

-- The upload quotas count one owner's recent uploads; attached post pictures pile up over the
-- years, so the count reads only the last hour's rows.
CREATE INDEX uploads_owner_created ON uploads (owner_id, created_at);
