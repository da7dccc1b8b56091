-- Versions that let a poll of the inbox or of a conversation's newest page be answered "nothing
-- new" after one indexed read, without building the answer.

-- One row per user, created by the first change to their inbox. Every write that changes what the
-- user's conversation list shows raises it in the same transaction; a user without a row is at 0.
CREATE TABLE inbox_versions (
  user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  version BIGINT NOT NULL
);

-- Raised by every write to the conversation (each takes the conversation's row lock with it).
ALTER TABLE conversations ADD COLUMN version BIGINT NOT NULL DEFAULT 0;
