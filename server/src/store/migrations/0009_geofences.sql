-- Geofences: circles around a point near an event, switched on and off by the event's team.
CREATE TABLE geofences (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  latitude DOUBLE PRECISION NOT NULL CHECK (latitude BETWEEN -90 AND 90),
  longitude DOUBLE PRECISION NOT NULL CHECK (longitude BETWEEN -180 AND 180),
  radius_meters BIGINT NOT NULL CHECK (radius_meters BETWEEN 10 AND 50000),
  enabled INTEGER NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX geofences_event ON geofences (event_id, id);

-- What guests' apps report about a zone: one row per crossing of its edge. The guest may later
-- delete their account; the alert stays, without a name.
CREATE TABLE geofence_alerts (
  id {{id}},
  geofence_id BIGINT NOT NULL REFERENCES geofences (id) ON DELETE CASCADE,
  user_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
  kind TEXT NOT NULL CHECK (kind IN ('entered', 'exited')),
  created_at BIGINT NOT NULL
);
CREATE INDEX geofence_alerts_zone ON geofence_alerts (geofence_id, created_at, id);
