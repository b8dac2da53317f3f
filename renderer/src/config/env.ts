import { resolveBases, type Bases } from './stationDefaults';

export const BASES: Bases = resolveBases(import.meta.env.VITE_STATION_BASE, import.meta.env.VITE_SERVICE_BASE);
