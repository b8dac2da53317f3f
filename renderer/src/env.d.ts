/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_STATION_BASE?: string;
  readonly VITE_SERVICE_BASE?: string;
  readonly VITE_LUMRA_TEST_HOOKS?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
