-- Notifications: one row per thing a user is told about, raised in the transaction of the action
-- that caused it. A burst of the same kind about the same subject joins the newest unread row of
-- its group (group_key) instead of adding rows; the partial unique index keeps one open group per
-- user and key even when two actions race.
CREATE TABLE notifications (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  subject_kind TEXT NOT NULL,
  subject_id BIGINT NOT NULL,
  group_key TEXT,
  actor_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
  actor_count BIGINT NOT NULL DEFAULT 1,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
-- A user's list, newest first.
CREATE INDEX notifications_recent ON notifications (user_id, created_at DESC, id DESC);
CREATE UNIQUE INDEX notifications_open_group ON notifications (user_id, group_key)
  WHERE is_read = 0 AND group_key IS NOT NULL;

-- The people behind a grouped notification, each counted once.
CREATE TABLE notification_actors (
  notification_id BIGINT NOT NULL REFERENCES notifications (id) ON DELETE CASCADE,
  actor_id BIGINT NOT NULL,
  PRIMARY KEY (notification_id, actor_id)
);

-- Things a person tells another only once (a like of a post, a follow, an RSVP), so that undoing
-- and redoing them does not notify again.
CREATE TABLE notification_once (
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  once_key TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, once_key)
);

-- The unread count, moved in the same transaction as the rows it counts, so that reading it is
-- one key lookup however many notifications a user has.
CREATE TABLE notification_counts (
  user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  unread BIGINT NOT NULL DEFAULT 0
);

-- Searches a user opened a result of, newest first; one row per folded query text.
CREATE TABLE recent_searches (
  id {{id}},
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  query TEXT NOT NULL,
  query_key TEXT NOT NULL,
  display_name TEXT,
  searched_at BIGINT NOT NULL,
  UNIQUE (user_id, query_key)
);
CREATE INDEX recent_searches_newest ON recent_searches (user_id, searched_at DESC, id DESC);

-- Search documents: the folded words of each searchable person, venue and event. Folding (case,
-- accents, scripts) happens in the server so that both databases index and match the same words;
-- name_words is the name alone, for ranking. Triggers queue every change of a source row in
-- search_queue within the writing transaction, and the server folds queued rows before it searches.
CREATE TABLE search_documents (
  id {{id}},
  kind TEXT NOT NULL CHECK (kind IN ('person', 'venue', 'event')),
  ref_id BIGINT NOT NULL,
  name_words TEXT NOT NULL,
  words TEXT NOT NULL,
  UNIQUE (kind, ref_id)
);

CREATE TABLE search_queue (
  kind TEXT NOT NULL,
  ref_id BIGINT NOT NULL,
  PRIMARY KEY (kind, ref_id)
);
