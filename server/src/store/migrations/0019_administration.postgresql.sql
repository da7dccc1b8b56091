-- Moderation: soft deletion of events and posts (kept for a restore period, then purged), event
-- review, the audit log of administrative actions, and platform counters kept by triggers so that
-- the console's figures read a few rows instead of counting whole tables.
ALTER TABLE events ADD COLUMN deleted_at BIGINT;
ALTER TABLE events ADD COLUMN deleted_by BIGINT;
-- NULL: not reviewed yet (a published event then awaits review); 'approved' or 'rejected'.
ALTER TABLE events ADD COLUMN review_state TEXT CHECK (review_state IN ('approved', 'rejected'));
ALTER TABLE events ADD COLUMN reviewed_at BIGINT;
ALTER TABLE posts ADD COLUMN deleted_at BIGINT;
ALTER TABLE posts ADD COLUMN deleted_by BIGINT;

-- The console's lists, newest first, of what is not deleted; the purge reads the deleted ones.
CREATE INDEX events_live_recent ON events (created_at DESC, id DESC) WHERE deleted_at IS NULL;
CREATE INDEX events_deleted ON events (deleted_at) WHERE deleted_at IS NOT NULL;
CREATE INDEX posts_live_recent ON posts (created_at DESC, id DESC) WHERE deleted_at IS NULL;
CREATE INDEX posts_deleted ON posts (deleted_at) WHERE deleted_at IS NOT NULL;
CREATE INDEX users_recent ON users (created_at DESC, id DESC);
-- The last-administrator rule counts the active administrators.
CREATE INDEX users_role_status ON users (role, status);

CREATE TABLE admin_audit (
  id {{id}},
  actor_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
  action TEXT NOT NULL,
  target_type TEXT NOT NULL,
  target_id BIGINT NOT NULL,
  -- The changed fields before and after, as JSON objects.
  before_state TEXT NOT NULL,
  after_state TEXT NOT NULL,
  summary TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX admin_audit_recent ON admin_audit (created_at DESC, id DESC);

-- One row per counter and shard; a figure is the sum of its shards. A transaction always writes
-- the shard of its own server process (its backend id modulo 16), so concurrent writers rarely meet
-- on one row and one transaction never waits on two shards of a counter (no lock cycles).
CREATE TABLE platform_counts (
  name TEXT NOT NULL,
  shard INTEGER NOT NULL,
  amount BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (name, shard)
);

INSERT INTO platform_counts (name, shard, amount)
  SELECT 'users', 0, COUNT(*) FROM users
  UNION ALL SELECT 'users_active', 0, COUNT(*) FROM users WHERE status = 'active'
  UNION ALL SELECT 'users_blocked', 0, COUNT(*) FROM users WHERE status = 'blocked'
  UNION ALL SELECT 'users_verified', 0, COUNT(*) FROM users WHERE is_verified <> 0
  UNION ALL SELECT 'events', 0, COUNT(*) FROM events
  UNION ALL SELECT 'events_published', 0, COUNT(*) FROM events WHERE status = 'published'
  UNION ALL SELECT 'events_draft', 0, COUNT(*) FROM events WHERE status = 'draft'
  UNION ALL SELECT 'posts', 0, COUNT(*) FROM posts
  UNION ALL SELECT 'rsvps', 0, COUNT(*) FROM attendees;

-- Inserts and deletes are counted per statement from the transition table, so bulk writes cost one
-- upsert per counter; the insert and delete triggers name it "changed" so one function serves both.
CREATE FUNCTION add_platform_counts(counts JSONB) RETURNS void LANGUAGE sql AS $$
  INSERT INTO platform_counts (name, shard, amount)
    SELECT c.key, pg_backend_pid() % 16, c.value::BIGINT FROM jsonb_each_text(counts) c
    WHERE c.value::BIGINT <> 0 ORDER BY c.key
  ON CONFLICT (name, shard) DO UPDATE SET amount = platform_counts.amount + excluded.amount
$$;

CREATE FUNCTION count_users_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE direction BIGINT := CASE TG_OP WHEN 'DELETE' THEN -1 ELSE 1 END;
BEGIN
  PERFORM add_platform_counts((SELECT jsonb_build_object(
    'users', direction * COUNT(*),
    'users_active', direction * COUNT(*) FILTER (WHERE status = 'active'),
    'users_blocked', direction * COUNT(*) FILTER (WHERE status = 'blocked'),
    'users_verified', direction * COUNT(*) FILTER (WHERE is_verified <> 0)) FROM changed));
  RETURN NULL;
END $$;
CREATE TRIGGER users_counts_insert AFTER INSERT ON users REFERENCING NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_users_changed();
CREATE TRIGGER users_counts_delete AFTER DELETE ON users REFERENCING OLD TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_users_changed();
CREATE FUNCTION count_users_updated() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM add_platform_counts(jsonb_build_object(
    'users_active', (NEW.status = 'active')::INT - (OLD.status = 'active')::INT,
    'users_blocked', (NEW.status = 'blocked')::INT - (OLD.status = 'blocked')::INT,
    'users_verified', (NEW.is_verified <> 0)::INT - (OLD.is_verified <> 0)::INT));
  RETURN NULL;
END $$;
CREATE TRIGGER users_counts_update AFTER UPDATE OF status, is_verified ON users FOR EACH ROW
  WHEN (OLD.status IS DISTINCT FROM NEW.status OR OLD.is_verified IS DISTINCT FROM NEW.is_verified)
  EXECUTE FUNCTION count_users_updated();

-- Deleted events and posts leave the figures at once and come back when restored.
CREATE FUNCTION count_events_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE direction BIGINT := CASE TG_OP WHEN 'DELETE' THEN -1 ELSE 1 END;
BEGIN
  PERFORM add_platform_counts((SELECT jsonb_build_object(
    'events', direction * COUNT(*) FILTER (WHERE deleted_at IS NULL),
    'events_published', direction * COUNT(*) FILTER (WHERE deleted_at IS NULL AND status = 'published'),
    'events_draft', direction * COUNT(*) FILTER (WHERE deleted_at IS NULL AND status = 'draft')) FROM changed));
  RETURN NULL;
END $$;
CREATE TRIGGER events_counts_insert AFTER INSERT ON events REFERENCING NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_events_changed();
CREATE TRIGGER events_counts_delete AFTER DELETE ON events REFERENCING OLD TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_events_changed();
CREATE FUNCTION count_events_updated() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM add_platform_counts(jsonb_build_object(
    'events', (NEW.deleted_at IS NULL)::INT - (OLD.deleted_at IS NULL)::INT,
    'events_published', (NEW.deleted_at IS NULL AND NEW.status = 'published')::INT
      - (OLD.deleted_at IS NULL AND OLD.status = 'published')::INT,
    'events_draft', (NEW.deleted_at IS NULL AND NEW.status = 'draft')::INT
      - (OLD.deleted_at IS NULL AND OLD.status = 'draft')::INT));
  RETURN NULL;
END $$;
CREATE TRIGGER events_counts_update AFTER UPDATE OF status, deleted_at ON events FOR EACH ROW
  WHEN (OLD.status IS DISTINCT FROM NEW.status OR OLD.deleted_at IS DISTINCT FROM NEW.deleted_at)
  EXECUTE FUNCTION count_events_updated();

CREATE FUNCTION count_posts_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE direction BIGINT := CASE TG_OP WHEN 'DELETE' THEN -1 ELSE 1 END;
BEGIN
  PERFORM add_platform_counts((SELECT jsonb_build_object('posts', direction * COUNT(*) FILTER (WHERE deleted_at IS NULL))
    FROM changed));
  RETURN NULL;
END $$;
CREATE TRIGGER posts_counts_insert AFTER INSERT ON posts REFERENCING NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_posts_changed();
CREATE TRIGGER posts_counts_delete AFTER DELETE ON posts REFERENCING OLD TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_posts_changed();
CREATE FUNCTION count_posts_updated() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM add_platform_counts(jsonb_build_object('posts', (NEW.deleted_at IS NULL)::INT - (OLD.deleted_at IS NULL)::INT));
  RETURN NULL;
END $$;
CREATE TRIGGER posts_counts_update AFTER UPDATE OF deleted_at ON posts FOR EACH ROW
  WHEN (OLD.deleted_at IS DISTINCT FROM NEW.deleted_at)
  EXECUTE FUNCTION count_posts_updated();

CREATE FUNCTION count_attendees_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE direction BIGINT := CASE TG_OP WHEN 'DELETE' THEN -1 ELSE 1 END;
BEGIN
  PERFORM add_platform_counts((SELECT jsonb_build_object('rsvps', direction * COUNT(*)) FROM changed));
  RETURN NULL;
END $$;
CREATE TRIGGER attendees_counts_insert AFTER INSERT ON attendees REFERENCING NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_attendees_changed();
CREATE TRIGGER attendees_counts_delete AFTER DELETE ON attendees REFERENCING OLD TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION count_attendees_changed();
