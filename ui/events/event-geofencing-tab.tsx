/** The event's geofence zones: how many are live, and a switch and a delete for each. */
import { mutationOptions, queryOptions, skipToken, useMutation, useQuery } from "@tanstack/react-query";
import { MapPin, Radio, Trash2 } from "lucide-react";
import { geofencesApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { Panel } from "../frame/panel";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

type Geofence = Awaited<ReturnType<typeof geofencesApi.getEventGeofences>>[number];

const geofencesKey = keyFamily<[OptionalId]>("geofences");

export const geofencesQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: geofencesKey.of(eventId),
    queryFn: hasId(eventId) ? () => geofencesApi.getEventGeofences(eventId) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

// A change names the zone alone, not its event, so every event's cached list may be out of date.
const refreshAllZoneLists = () => invalidateQueries(geofencesKey.all);

const toggleGeofenceMutation = mutationOptions({
  mutationFn: ({ id, enabled }: { id: BackendId; enabled: boolean }) => geofencesApi.toggleGeofence(id, enabled),
  onSuccess: refreshAllZoneLists,
});

const deleteGeofenceMutation = mutationOptions({
  mutationFn: (id: BackendId) => geofencesApi.deleteGeofence(id),
  onSuccess: refreshAllZoneLists,
});

/** "1 active zone", otherwise "N active zones". */
export function activeZonesText(count: number): string {
  return `${count} active zone${count === 1 ? "" : "s"}`;
}

const degrees = (value: number | null | undefined) => Number(value ?? 0).toFixed(4);

/** "Radius: 150m · 40.7000, -74.0000" */
export function zoneDetails(zone: Geofence): string {
  return `Radius: ${zone.radiusMeters ?? ""}m \u00b7 ${degrees(zone.latitude)}, ${degrees(zone.longitude)}`;
}

function ZoneRow({ zone }: { zone: Geofence }) {
  const toggle = useMutation(toggleGeofenceMutation);
  const remove = useMutation(deleteGeofenceMutation);
  const enabled = zone.enabled === true;
  const colour = enabled ? "text-emerald-400" : "text-slate-500";
  const name = zone.name ?? "";
  return (
    <li className="flex items-center gap-3 px-4 py-3" data-zone-enabled={enabled}>
      <MapPin size={18} aria-hidden="true" className={`shrink-0 ${colour}`} />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-white">{name}</p>
        <p className="text-xs text-slate-400">{zoneDetails(zone)}</p>
      </div>
      <button
        type="button"
        aria-label={`${enabled ? "Switch off" : "Switch on"} ${name}`}
        aria-pressed={enabled}
        className={`rounded-lg p-2 hover:bg-white/[0.06] ${colour}`}
        onClick={() => {
          if (zone.id != null) toggle.mutate({ id: zone.id, enabled: !enabled });
        }}
      >
        <Radio size={16} aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label={`Delete ${name}`}
        className="rounded-lg p-2 text-slate-400 hover:bg-white/[0.06] hover:text-red-400"
        onClick={() => {
          if (zone.id != null) remove.mutate(zone.id);
        }}
      >
        <Trash2 size={16} aria-hidden="true" />
      </button>
    </li>
  );
}

export function GeofencingTab({ eventId }: { eventId: BackendId }) {
  const { data, isPending } = useQuery(geofencesQuery(eventId));
  const zones = Array.isArray(data) ? data : [];
  const active = zones.filter((zone) => zone.enabled === true).length;
  return (
    <div className="flex flex-col gap-6 p-6">
      <header>
        <h1 className="text-xl font-semibold text-white">Geofencing</h1>
        <p className="text-sm text-slate-400">{activeZonesText(active)}</p>
      </header>
      <Panel as="section" aria-label="Geofence zones">
        {isPending ? (
          <LoadingBlock />
        ) : zones.length === 0 ? (
          <MessageBlock message="No geofence zones" />
        ) : (
          <ul className="divide-y divide-white/5">
            {zones.map((zone, index) => (
              <ZoneRow key={zone.id ?? `zone-${index}`} zone={zone} />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
