import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, FieldRecord } from "./backend-records";

/** Recent alerts of one geofence. */
export const GEOFENCE_ALERTS_LIMIT = 50;

export interface Geofence {
  id?: BackendId;
  name?: string | null;
  latitude?: number | null;
  longitude?: number | null;
  radiusMeters?: number | null;
  enabled?: boolean | null;
}

export const geofencesApi = {
  getEventGeofences: (eventId: BackendId) => apiClient.get<Geofence[]>(apiPath`/api/geofences?eventId=${eventId}`),
  createGeofence: (fields: FieldRecord) => apiClient.post<Geofence>("/api/geofences", fields),
  updateGeofence: (geofenceId: BackendId, fields: FieldRecord) =>
    apiClient.patch<Geofence>(apiPath`/api/geofences/${geofenceId}`, fields),
  deleteGeofence: (geofenceId: BackendId) => apiClient.del(apiPath`/api/geofences/${geofenceId}`),
  toggleGeofence: (geofenceId: BackendId, enabled: boolean) =>
    apiClient.patch(apiPath`/api/geofences/${geofenceId}/toggle`, { enabled }),
  getAlerts: (geofenceId: BackendId) =>
    apiClient.get(apiPath`/api/geofences/${geofenceId}/alerts?limit=${GEOFENCE_ALERTS_LIMIT}`),
} as const;
